/*
 * Backs the settings screen: free functions shape texts and apply picks, and SettingsScreenModel
 * offers them to QML. Its getters for options and links ask the container's providers on each
 * call, whereas the account data and the version texts are copied into members. The provider at
 * the end creates the model, connects the listeners that refresh those copies or emit the change
 * signals, and fills the copies once. Export, sign-out and links run as spawned tasks, so the
 * invoking view does not wait for them.
 */
#include "settings/settings_screen.h"

#include "backend/access_key_store.h"
#include "backend/remote_config.h"
#include "backend/subscription_profile.h"
#include "backend/telegram_links.h"
#include "core/async.h"
#include "core/external_link.h"
#include "core/l10n/l10n.h"
#include "core/log_export.h"
#include "core/qml_bridge.h"
#include "core/startup_providers.h"
#include "engine/vpn_engine.h"
#include "engine/vpn_engine_provider.h"
#include "settings/settings_logging.h"
#include "settings/vpn_settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrl>

namespace norva {

QString formatTimeLeft(const AppL10n &texts, std::chrono::milliseconds remaining)
{
    // The cast drops part days, so 23 hours left count as 0 days.
    const qint64 days = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::days>(remaining).count());
    const qint64 years = days / 365;
    const qint64 rest = days % 365;
    const qint64 months = rest / 30;
    const qint64 leftDays = rest % 30;
    QStringList parts;
    if (years > 0)
        parts.append(texts.yearsCount(int(years)));
    if (months > 0)
        parts.append(texts.monthsCount(int(months)));
    if (leftDays > 0)
        parts.append(texts.daysCount(int(leftDays)));
    if (parts.isEmpty())
        parts.append(texts.daysCount(0));
    // 400 days split into 1 year, 1 month and 5 days, and the 5 days are cut here. 364 days make
    // 12 months and 4 days, since a year needs the full 365.
    return texts.timeLeft(parts.mid(0, 2).join(QLatin1Char(' ')));
}

std::optional<QString> formatCoreVersion(const QString &text)
{
    // Both patterns search the whole text and stop at white space, so the order of the two parts
    // does not matter. Being static, they are built once.
    static const QRegularExpression corePattern(QStringLiteral("duvarorode/(\\S+)"));
    static const QRegularExpression boxPattern(QStringLiteral("sing-box/(\\S+)"));
    const QRegularExpressionMatch core = corePattern.match(text);
    if (!core.hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch box = boxPattern.match(text);
    QString label = QStringLiteral("duvarorode v") + core.captured(1);
    if (box.hasMatch())
        label += QStringLiteral(" (") + box.captured(1) + QLatin1Char(')');
    return label;
}

const FutureProvider<std::optional<QString>>
    coreVersionLabelProvider("coreVersionLabelProvider", [](Ref ref) -> QCoro::Task<std::optional<QString>> {
        try {
            // The container holds the engine, not this frame: an engine that
            // goes ends the question (and its wait) instead of being kept
            // alive by it.
            QCoro::Task<QString> asking = withTimeout(ref.read(vpnEngineProvider)->coreVersion(),
                                                      std::chrono::seconds(10),
                                                      QStringLiteral("core version timed out"));
            const QString text = co_await std::move(asking);
            co_return formatCoreVersion(text);
        } catch (...) {
            // Failures, the timeout included, become an empty label, so the provider ends with a
            // value rather than an error.
            co_return std::nullopt;
        }
    });

bool applyDnsPick(VpnSettingsNotifier &settings, std::optional<DnsOption> picked)
{
    // The empty check has to stay first, as reading `*picked` without a value is undefined.
    if (!picked || *picked == settings.settings().dns)
        return false;
    settings.setDnsOption(*picked);
    return true;
}

bool applyNetworkStackPick(VpnSettingsNotifier &settings, std::optional<NetworkStack> picked)
{
    if (!picked || *picked == settings.settings().networkStack)
        return false;
    settings.setNetworkStack(*picked);
    return true;
}

namespace {

// Turns a row index from QML into an enumerator, or none when it is out of range: with a count of
// 4, 0 to 3 pass while -1 and 4 do not. This relies on the enumerators being numbered from 0
// without gaps and on the rows following their order.
template<typename E>
std::optional<E> enumAt(int index, int count)
{
    if (index < 0 || index >= count)
        return std::nullopt;
    return static_cast<E>(index);
}

} // namespace

QString supportHandle(const QString &supportLink)
{
    return QLatin1Char('@') + telegramBotName(supportLink);
}

// ------------------------------------------------------ SettingsScreenModel

SettingsScreenModel::SettingsScreenModel(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

SettingsScreenModel *SettingsScreenModel::create(QQmlEngine *, QJSEngine *engine)
{
    // An exception must not cross the QML engine: without its inputs (a
    // container that lacks them) the singleton is null and views show nothing.
    try {
        return qmlSingleton(settingsScreenProvider, engine);
    } catch (...) {
        qCCritical(lcSettings).noquote() << "settings model unavailable:"
                                         << describeException(std::current_exception());
        return nullptr;
    }
}

void SettingsScreenModel::setAccount(const AccountSummary &account)
{
    // An unchanged summary emits nothing, which spares the card's bindings another evaluation.
    // Otherwise the three members are all set before the signal, so a slot never reads a mix of
    // old and new.
    if (account.accessKey == m_accessKey && account.remaining == m_remaining && account.expired == m_expired)
        return;
    m_accessKey = account.accessKey;
    m_remaining = account.remaining;
    m_expired = account.expired;
    Q_EMIT accountChanged();
}

// Formatted on each read with the current language instead of being stored, which is why a
// language change has to emit accountChanged too.
QString SettingsScreenModel::timeLeftText() const
{
    if (!m_remaining)
        return QString();
    return formatTimeLeft(m_container.read(appLocalizationProvider)->current(), *m_remaining);
}

// Looked up on every call rather than kept, so the getters use the notifier the container holds at
// that moment.
VpnSettingsNotifier *SettingsScreenModel::vpnSettings() const
{
    return m_container.read(vpnSettingsProvider);
}

QString SettingsScreenModel::dnsAddress() const
{
    return dnsOptionAddress(vpnSettings()->settings().dns);
}

int SettingsScreenModel::dnsIndex() const
{
    // The reverse of the cast in enumAt: the index handed out here must mean the same row when
    // chooseDnsOption gets it back.
    return static_cast<int>(vpnSettings()->settings().dns);
}

QStringList SettingsScreenModel::dnsChoices()
{
    return VpnSettingsNotifier::dnsChoices();
}

QStringList SettingsScreenModel::dnsAddresses()
{
    QStringList addresses;
    // Walks the same range in the same order as dnsLabels, so row i of both lists belongs to one
    // option.
    for (int i = 0; i < kDnsOptionCount; ++i)
        addresses.append(dnsOptionAddress(static_cast<DnsOption>(i)));
    return addresses;
}

QStringList SettingsScreenModel::dnsLabels()
{
    QStringList labels;
    for (int i = 0; i < kDnsOptionCount; ++i)
        labels.append(dnsOptionLabel(static_cast<DnsOption>(i)));
    return labels;
}

bool SettingsScreenModel::memoryLimit() const
{
    return vpnSettings()->settings().memoryLimit;
}

void SettingsScreenModel::toggleMemoryLimit()
{
    VpnSettingsNotifier *settings = vpnSettings();
    settings->setMemoryLimit(!settings->settings().memoryLimit);
}

QString SettingsScreenModel::networkStackName() const
{
    // The qualifier is needed: the member of the same name hides the free function.
    return norva::networkStackName(vpnSettings()->settings().networkStack);
}

int SettingsScreenModel::networkStackIndex() const
{
    return static_cast<int>(vpnSettings()->settings().networkStack);
}

QStringList SettingsScreenModel::networkStackChoices()
{
    return VpnSettingsNotifier::networkStackChoices();
}

QString SettingsScreenModel::privacyUrl() const
{
    return m_container.read(remoteConfigProvider)->state().privacyUrl;
}

QString SettingsScreenModel::botLink() const
{
    return m_container.read(remoteConfigProvider)->state().botLink;
}

QString SettingsScreenModel::supportLink() const
{
    return m_container.read(remoteConfigProvider)->state().supportLink;
}

QString SettingsScreenModel::supportEmail() const
{
    return m_container.read(remoteConfigProvider)->state().email;
}

bool SettingsScreenModel::chooseDnsOption(int index)
{
    // The -1 of a dialog closed without a pick becomes none in enumAt, which applyDnsPick answers
    // with false.
    return applyDnsPick(*vpnSettings(), enumAt<DnsOption>(index, kDnsOptionCount));
}

bool SettingsScreenModel::chooseNetworkStack(int index)
{
    return applyNetworkStackPick(*vpnSettings(), enumAt<NetworkStack>(index, kNetworkStackCount));
}

bool SettingsScreenModel::copySettingValue()
{
    // Rules out an empty key as well as a missing one, so `m_accessKey` can be dereferenced below
    // and the clipboard's content is not replaced by nothing.
    if (!hasAccessKey())
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(*m_accessKey, QClipboard::Clipboard);
    return true;
}

void SettingsScreenModel::clearLogs()
{
    m_container.read(logServiceProvider).clearLogs();
}

QCoro::Task<bool> SettingsScreenModel::exportLogsNow(std::optional<QRect> origin)
{
    // The log service and the version are copied before the first suspension, because the model
    // may be destroyed while the export runs. After the await, only `self` may be used to reach
    // it.
    const LogService logs = m_container.read(logServiceProvider);
    // An empty member means the version has not been read yet or could not be, and the export is
    // then told none.
    const std::optional<QString> version = m_appVersion.isEmpty() ? std::nullopt : std::optional<QString>(m_appVersion);
    QPointer<SettingsScreenModel> self(this);
    bool ok = false;
    try {
        QCoro::Task<bool> exporting = logs.exportAndShareLogs(version, origin);
        ok = co_await std::move(exporting);
    } catch (...) {
        qCWarning(lcSettings).noquote() << "log export failed:" << describeException(std::current_exception());
        ok = false;
    }
    // A false result and an exception both end here. If the model is gone the signal is skipped,
    // but the awaiting caller still gets the result.
    if (!ok && self)
        Q_EMIT self->logExportFailed();
    co_return ok;
}

void SettingsScreenModel::exportLogs(const QRectF &origin)
{
    std::optional<QRect> box;
    // Rounds outwards to whole pixels: x 0.4 with width 10.2 ends at 10.6 and becomes x 0 with
    // width 11.
    if (!origin.isEmpty())
        box = origin.toAlignedRect();
    QPointer<SettingsScreenModel> self(this);
    // Captures a guarded pointer instead of `this`, so a body that runs after the model is gone
    // does nothing.
    tasksOf(this).spawn(QStringLiteral("log export"), [self, box]() -> QCoro::Task<> {
        if (self) {
            QCoro::Task<bool> exporting = self->exportLogsNow(box);
            co_await std::move(exporting);
        }
    });
}

void SettingsScreenModel::signOut()
{
    // The task captures the container and not the model, so its body does not depend on the
    // model's lifetime; the container has to outlive it. openLink and openTelegram follow the same
    // pattern.
    ProviderContainer *container = &m_container;
    tasksOf(this).spawn(QStringLiteral("sign out"), [container]() { return requestSignOut(*container); });
}

void SettingsScreenModel::openLink(const QString &text)
{
    // A blank link, as when the configuration has no privacy address, ends here without starting a
    // task.
    if (text.trimmed().isEmpty())
        return;
    ProviderContainer *container = &m_container;
    tasksOf(this).spawn(QStringLiteral("open link"),
                        [container, text]() { return openExternalLink(*container, text); });
}

void SettingsScreenModel::openPrivacyPolicy()
{
    openLink(privacyUrl());
}

void SettingsScreenModel::openTelegram(const QString &link, const QString &start)
{
    ProviderContainer *container = &m_container;
    tasksOf(this).spawn(QStringLiteral("open a Telegram link"),
                        [container, link, start]() { return openTelegramLink(*container, link, start); });
}

void SettingsScreenModel::openTelegramBot()
{
    openTelegram(botLink(), QStringLiteral("settings"));
}

void SettingsScreenModel::openSupportTelegram(const QString &source)
{
    openTelegram(supportLink(), source);
}

void SettingsScreenModel::openSupportMail()
{
    openLink(QStringLiteral("mailto:") + supportEmail());
}

// Shared by the listeners of both version providers: whichever changes, both values are read again
// and compared, so one signal covers the pair.
void SettingsScreenModel::followVersions()
{
    const AsyncValue<QString> app = m_container.read(appVersionProvider);
    const AsyncValue<std::optional<QString>> core = m_container.read(coreVersionLabelProvider);
    const QString appVersion = app.valueOrNull() ? *app.valueOrNull() : QString();
    // Two levels can be empty: the provider may have no value yet, and its value may itself be
    // none. Either way the label is "".
    const QString coreLabel = core.valueOrNull() && *core.valueOrNull() ? **core.valueOrNull() : QString();
    if (appVersion == m_appVersion && coreLabel == m_coreVersionLabel)
        return;
    m_appVersion = appVersion;
    m_coreVersionLabel = coreLabel;
    Q_EMIT versionsChanged();
}

// Builds the model and ties it to its sources. The listeners capture the raw pointer, which stays
// valid when the unique_ptr is returned, since moving it does not move the object.
const NotifierProvider<SettingsScreenModel> settingsScreenProvider("settingsScreenProvider", [](Ref ref) {
    auto model = std::make_unique<SettingsScreenModel>(ref.container());
    SettingsScreenModel *m = model.get();
    ref.listen(vpnSettingsProvider, [m](VpnSettingsNotifier *) { Q_EMIT m->vpnSettingsChanged(); });
    ref.listen(remoteConfigProvider, [m](RemoteConfigNotifier *) { Q_EMIT m->linksChanged(); });
    // The time left is a translated text, so a new language makes the card's properties stale
    // although the account is the same.
    ref.listen(appLocalizationProvider, [m](AppLocalization *) { Q_EMIT m->accountChanged(); });
    ref.listen(appVersionProvider, [m](const auto &) { m->followVersions(); });
    ref.listen(coreVersionLabelProvider, [m](const auto &) { m->followVersions(); });
    // Runs after both version listeners are in place, so no change can slip in between the first
    // read and the subscription.
    m->followVersions();

    // The key in use and the subscription's time left.
    ref.listen(accountSummaryProvider, [m](const AccountSummary &account) { m->setAccount(account); });
    // Fills the card from the summary as it stands now, so the model does not have to wait for the
    // next change to show a key.
    m->setAccount(ref.read(accountSummaryProvider));
    return model;
});

} // namespace norva
