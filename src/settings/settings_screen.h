#pragma once
// What the settings screen shows and does, apart from drawing: the access
// key card's texts and copy action, the option rows' rule, the log tools,
// the sign-out, the version lines and the support contacts. The QML screen
// (SettingsScreen.qml) reads the singleton `SettingsModel`.
//
// The access key reaches the clipboard only through copySettingValue() and
// is never written to the log.

#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace norva {

class AppL10n;
struct AccountSummary;
class VpnSettingsNotifier;
enum class DnsOption;
enum class NetworkStack;

// "1 year 1 month left", "1 month 15 days left", "0 days left": whole days
// (a negative time counts as none), years of 365 days and months of 30, at
// most the first two non-zero parts.
QString formatTimeLeft(const AppL10n &texts, std::chrono::milliseconds remaining);

// "duvarorode v0.1.0 (1.13.8)" from "duvarorode/0.1.0 sing-box/1.13.8";
// "duvarorode v0.1.0" without the sing-box part; none without a core part.
std::optional<QString> formatCoreVersion(const QString &text);

// The tunnel core's version label; none when the service cannot tell.
extern const FutureProvider<std::optional<QString>> coreVersionLabelProvider;

// The option rows' rule: a dialog closed without a pick, or a pick of the
// value already chosen, changes nothing (false). Otherwise the new value is
// stored (true); the caller then offers the restart.
bool applyDnsPick(VpnSettingsNotifier &settings, std::optional<DnsOption> picked);
bool applyNetworkStackPick(VpnSettingsNotifier &settings, std::optional<NetworkStack> picked);

// The support dialog's Telegram handle: "@" and the name the link names.
QString supportHandle(const QString &supportLink);

class SettingsScreenModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsModel)
    QML_SINGLETON
    // The card: the key ("" when none), the remaining time's text ("" when
    // there is none: loading, failed or expired), and whether the expired
    // look applies (only when the profile says the subscription has ended).
    Q_PROPERTY(QString accessKey READ accessKeyText NOTIFY accountChanged)
    Q_PROPERTY(bool hasAccessKey READ hasAccessKey NOTIFY accountChanged)
    Q_PROPERTY(QString timeLeftText READ timeLeftText NOTIFY accountChanged)
    Q_PROPERTY(bool expired READ expired NOTIFY accountChanged)
    // The option rows.
    Q_PROPERTY(QString dnsAddress READ dnsAddress NOTIFY vpnSettingsChanged)
    Q_PROPERTY(int dnsIndex READ dnsIndex NOTIFY vpnSettingsChanged)
    Q_PROPERTY(QStringList dnsChoices READ dnsChoices CONSTANT)
    Q_PROPERTY(QString networkStackName READ networkStackName NOTIFY vpnSettingsChanged)
    Q_PROPERTY(int networkStackIndex READ networkStackIndex NOTIFY vpnSettingsChanged)
    Q_PROPERTY(QStringList networkStackChoices READ networkStackChoices CONSTANT)
    // The TV layout's rows: the DNS choices as address and label apart, and
    // the memory limit.
    Q_PROPERTY(QStringList dnsAddresses READ dnsAddresses CONSTANT)
    Q_PROPERTY(QStringList dnsLabels READ dnsLabels CONSTANT)
    Q_PROPERTY(bool memoryLimit READ memoryLimit NOTIFY vpnSettingsChanged)
    // The foot: "" until the version has been read; "" when the core's is unknown.
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY versionsChanged)
    Q_PROPERTY(QString coreVersionLabel READ coreVersionLabel NOTIFY versionsChanged)
    // The remote configuration's links.
    Q_PROPERTY(QString privacyUrl READ privacyUrl NOTIFY linksChanged)
    Q_PROPERTY(QString botLink READ botLink NOTIFY linksChanged)
    Q_PROPERTY(QString supportLink READ supportLink NOTIFY linksChanged)
    Q_PROPERTY(QString supportEmail READ supportEmail NOTIFY linksChanged)
    Q_PROPERTY(QString supportHandle READ supportHandleText NOTIFY linksChanged)
public:
    explicit SettingsScreenModel(ProviderContainer &container, QObject *parent = nullptr);
    static SettingsScreenModel *create(QQmlEngine *, QJSEngine *engine);

    // The key and the time left (accountSummaryProvider's value).
    void setAccount(const AccountSummary &account);

    QString accessKeyText() const { return m_accessKey.value_or(QString()); }
    bool hasAccessKey() const { return m_accessKey && !m_accessKey->isEmpty(); }
    QString timeLeftText() const;
    bool expired() const { return m_expired; }
    QString dnsAddress() const;
    int dnsIndex() const;
    static QStringList dnsChoices();
    QString networkStackName() const;
    int networkStackIndex() const;
    static QStringList networkStackChoices();
    static QStringList dnsAddresses();
    static QStringList dnsLabels();
    bool memoryLimit() const;
    QString appVersion() const { return m_appVersion; }
    QString coreVersionLabel() const { return m_coreVersionLabel; }
    QString privacyUrl() const;
    QString botLink() const;
    QString supportLink() const;
    QString supportEmail() const;
    QString supportHandleText() const { return supportHandle(supportLink()); }

    // The option rows after their dialog: -1 means closed without a pick.
    // True when a new value was stored (the view then offers the restart).
    Q_INVOKABLE bool chooseDnsOption(int index);
    Q_INVOKABLE bool chooseNetworkStack(int index);
    // The TV memory-limit row: stores the opposite of the current value.
    Q_INVOKABLE void toggleMemoryLimit();
    // The card's copy action: puts the key on the clipboard; false (and
    // nothing copied) without a key.
    Q_INVOKABLE bool copySettingValue();
    // Empties the in-memory log.
    Q_INVOKABLE void clearLogs();
    // Writes the log export and hands it to the platform; `origin` is the
    // body's rectangle on screen (empty: none). Emits logExportFailed() on
    // any failure.
    Q_INVOKABLE void exportLogs(const QRectF &origin);
    // Signs out (the router then leads to "/auth").
    Q_INVOKABLE void signOut();
    // The links: the privacy policy, the bot (start "settings"), the support
    // contact in Telegram (start `source`, none when empty) and by e-mail.
    // Each opens in an external application, or nothing happens.
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openTelegramBot();
    Q_INVOKABLE void openSupportTelegram(const QString &source);
    Q_INVOKABLE void openSupportMail();

    // Takes the current app version and core version label.
    void followVersions();

    // The log export, awaited (tests).
    QCoro::Task<bool> exportLogsNow(std::optional<QRect> origin);

Q_SIGNALS:
    void accountChanged();
    void vpnSettingsChanged();
    void versionsChanged();
    void linksChanged();
    void logExportFailed();

private:
    VpnSettingsNotifier *vpnSettings() const;
    void openLink(const QString &text);
    // The web link of the Telegram name `link` names (openTelegramLink).
    void openTelegram(const QString &link, const QString &start);

    ProviderContainer &m_container;
    std::optional<QString> m_accessKey;
    std::optional<std::chrono::milliseconds> m_remaining; // none: loading, failed or expired
    bool m_expired = false;
    QString m_appVersion;
    QString m_coreVersionLabel;
};

extern const NotifierProvider<SettingsScreenModel> settingsScreenProvider;

} // namespace norva
