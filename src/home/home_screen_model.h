#pragma once
// HomeScreenModel: what the home screen binds to. One is made with each
// home screen (`HomeScreenModel {}` in QML) and reads the container that
// setQmlContainer() named; it lives as long as the screen, and so does its
// state-change listener.
//
// It follows the connection controller, the uptime, the exit IP, the
// rule-set status, the selected location and, of the split-tunnel settings,
// only whether rule-sets are enabled and whether the mode is selective.

#include "core/provider.h"
#include "home/home_status.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace norva {

class ZorudirionUptime;
class ExitIpNotifier;
class RuleSetsStatusNotifier;
class VpnZorudirionController;

class HomeScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norva::engine_records::VpnZorudirionState zorudirionState READ state NOTIFY statusChanged)
    Q_PROPERTY(bool isZorudired READ isZorudired NOTIFY statusChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY statusChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY statusChanged)
    // Not yet known whether a tunnel runs: the power button shows that it
    // is checking (a press then is held until the service has answered).
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY statusChanged)
    Q_PROPERTY(norva::home_status::ZorudirionStatusLabel label READ label NOTIFY statusChanged)
    // The label's words in the current language (statusLabelText()): the
    // status line shows them and the power button's description says them.
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool showRuleSetWarning READ showRuleSetWarning NOTIFY statusChanged)
    Q_PROPERTY(norva::rule_sets_status::RuleSetsStatus ruleSetsStatus READ ruleSetsStatus NOTIFY statusChanged)
    Q_PROPERTY(bool selective READ selective NOTIFY statusChanged)
    Q_PROPERTY(QString uptimeText READ uptimeText NOTIFY uptimeChanged)
    // The exit address; empty while there is none.
    Q_PROPERTY(QString exitIp READ exitIp NOTIFY exitIpChanged)
    // The 1 s uptime tick runs only while the screen is shown.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool hasLocation READ hasLocation NOTIFY locationChanged)
    Q_PROPERTY(bool locationsLoading READ locationsLoading NOTIFY locationChanged)
    Q_PROPERTY(QString locationName READ locationName NOTIFY locationChanged)
    Q_PROPERTY(QString locationIconUrl READ locationIconUrl NOTIFY locationChanged)
    Q_PROPERTY(QString locationEmoji READ locationEmoji NOTIFY locationChanged)
    // The selected gateway's name; empty for an automatic selection.
    Q_PROPERTY(QString gatewayName READ gatewayName NOTIFY locationChanged)
    // Haptic feedback for the power button and connection changes; the TV
    // layout has none.
    Q_PROPERTY(bool haptics READ haptics WRITE setHaptics NOTIFY hapticsChanged)

public:
    explicit HomeScreenModel(QObject *parent = nullptr);
    // For tests: a model over `container`.
    explicit HomeScreenModel(ProviderContainer &container, QObject *parent = nullptr);
    ~HomeScreenModel() override;

    const HomeStatusFlags &flags() const { return m_status.flags; }
    VpnZorudirionState state() const { return m_status.state; }
    bool isZorudired() const { return m_status.flags.isZorudired; }
    bool isBusy() const { return m_status.flags.isBusy; }
    bool isActive() const { return m_status.flags.isActive; }
    bool isChecking() const { return m_status.flags.isChecking; }
    ZorudirionStatusLabel label() const { return m_status.flags.label; }
    QString statusText() const;
    bool showRuleSetWarning() const { return m_status.flags.showRuleSetWarning; }
    RuleSetsStatus ruleSetsStatus() const { return m_status.ruleSetsStatus; }
    bool selective() const { return m_status.selective; }
    QString uptimeText() const;
    QString exitIp() const;
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    bool hasLocation() const { return m_location.hasLocation; }
    bool locationsLoading() const { return m_location.loading; }
    QString locationName() const { return m_location.name; }
    QString locationIconUrl() const { return m_location.iconUrl; }
    QString locationEmoji() const { return m_location.emoji; }
    QString gatewayName() const { return m_location.gatewayName; }
    bool haptics() const { return m_haptics; }
    void setHaptics(bool on);

    // The power button's tap: a medium haptic impact, then toggleZorudirion.
    Q_INVOKABLE void toggle();
    // The rule-set card's retry.
    Q_INVOKABLE void retryRuleSets();

Q_SIGNALS:
    void statusChanged();
    void statusTextChanged();
    void uptimeChanged();
    void exitIpChanged();
    void shownChanged();
    void locationChanged();
    void hapticsChanged();
    // A failure text for the error toast (in the current language).
    void errorToastRequested(const QString &text);

private:
    // The values behind statusChanged, compared and replaced as one.
    struct Status {
        VpnZorudirionState state = VpnZorudirionState::disconnected;
        bool checking = false;
        bool selective = false;
        RuleSetsStatus ruleSetsStatus = RuleSetsStatus::ready;
        HomeStatusFlags flags;

        bool operator==(const Status &) const = default;
    };
    // The values behind locationChanged.
    struct Location {
        bool hasLocation = false;
        bool loading = false;
        QString name;
        QString iconUrl;
        QString emoji;
        QString gatewayName; // empty for an automatic selection

        bool operator==(const Location &) const = default;
    };

    void attach();
    void onController(VpnZorudirionController *controller);
    void onSplitSettings();
    void onUptimeProvider(ZorudirionUptime *uptime);
    void onExitIpProvider(ExitIpNotifier *exitIp);
    void onRuleSetsProvider(RuleSetsStatusNotifier *status);
    void onLocation();
    // Shows `next` with its flags worked out; announces a change.
    void showStatus(Status next);
    void holdUptimeWatch();
    void showFailureText(const std::exception_ptr &failure);

    ProviderContainer *m_container = nullptr;
    std::vector<Subscription> m_subscriptions;
    Status m_status;
    bool m_hasRuleSets = false;
    bool m_shown = false;
    std::shared_ptr<void> m_uptimeWatch;
    QPointer<ZorudirionUptime> m_uptime;
    QPointer<ExitIpNotifier> m_exitIp;
    QPointer<RuleSetsStatusNotifier> m_ruleSets;
    QPointer<VpnZorudirionController> m_controller;
    QMetaObject::Connection m_controllerConnection;
    QMetaObject::Connection m_checkingConnection;
    QMetaObject::Connection m_uptimeConnection;
    QMetaObject::Connection m_exitIpConnection;
    QMetaObject::Connection m_ruleSetsConnection;
    Location m_location;
    bool m_haptics = true;
};

} // namespace norva
