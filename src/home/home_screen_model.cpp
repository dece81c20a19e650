#include "home/home_screen_model.h"

#include "backend/failures.h"
#include "core/async.h"
#include "core/l10n/l10n.h"
#include "core/qml_bridge.h"
#include "engine/server_locations.h"
#include "engine/vpn_zorudirion_controller.h"
#include "home/exit_ip.h"
#include "home/home_logging.h"
#include "home/zorudirion_uptime.h"
#include "split_tunnel/rule_sets_status.h"
#include "split_tunnel/split_tunnel_settings.h"

namespace norva {

HomeScreenModel::HomeScreenModel(QObject *parent) : QObject(parent), m_container(qmlContainer())
{
    if (!m_container) {
        qCWarning(lcHome) << "home screen made without a provider container";
        return;
    }
    attach();
}

HomeScreenModel::HomeScreenModel(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(&container)
{
    attach();
}

HomeScreenModel::~HomeScreenModel() = default;

void HomeScreenModel::attach()
{
    ProviderContainer &c = *m_container;
    m_subscriptions.push_back(
        c.listen(vpnZorudirionProvider, [this](VpnZorudirionController *controller) { onController(controller); }));
    m_subscriptions.push_back(
        c.listen(splitTunnelSettingsProvider, [this](SplitTunnelNotifier *) { onSplitSettings(); }));
    m_subscriptions.push_back(
        c.listen(ruleSetsStatusProvider, [this](RuleSetsStatusNotifier *status) { onRuleSetsProvider(status); }));
    m_subscriptions.push_back(
        c.listen(connectionUptimeProvider, [this](ZorudirionUptime *uptime) { onUptimeProvider(uptime); }));
    m_subscriptions.push_back(c.listen(exitIpProvider, [this](ExitIpNotifier *exitIp) { onExitIpProvider(exitIp); }));
    m_subscriptions.push_back(
        c.listen(selectedServerProvider, [this](const std::optional<SelectedServer> &) { onLocation(); }));
    m_subscriptions.push_back(
        c.listen(locationsProvider, [this](const AsyncValue<ServerLocationList> &) { onLocation(); }));

    // The values present now; the state-change listener starts with the next change.
    VpnZorudirionController *controller = c.read(vpnZorudirionProvider);
    m_state = controller->state();
    m_checking = controller->checking();
    onController(controller);
    onSplitSettings();
    onRuleSetsProvider(c.read(ruleSetsStatusProvider));
    onUptimeProvider(c.read(connectionUptimeProvider));
    onExitIpProvider(c.read(exitIpProvider));
    onLocation();
    recompute();
}

void HomeScreenModel::onController(VpnZorudirionController *controller)
{
    if (controller != m_controller) {
        disconnect(m_controllerConnection);
        disconnect(m_checkingConnection);
        m_controller = controller;
        if (controller) {
            m_controllerConnection = connect(controller, &VpnZorudirionController::stateChanged, this,
                                             [this]() { onController(m_controller); });
            m_checkingConnection = connect(controller, &VpnZorudirionController::checkingChanged, this,
                                           [this]() { onController(m_controller); });
        }
    }
    if (!controller)
        return;
    if (controller->checking() != m_checking) {
        m_checking = controller->checking();
        recompute();
    }
    const VpnZorudirionState previous = m_state;
    const VpnZorudirionState next = controller->state();
    if (previous == next)
        return;
    m_state = next;
    const StateChangeEffect effect = stateChangeEffect(previous, next);
    if (effect.haptic && m_haptics)
        m_container->read(hapticFeedbackProvider)->impact(*effect.haptic);
    if (effect.errorToast)
        showFailureText(std::make_exception_ptr(VpnFailure(QStringLiteral("VPN error"))));
    recompute();
}

void HomeScreenModel::onSplitSettings()
{
    const SplitTunnelSettings &settings = m_container->read(splitTunnelSettingsProvider)->settings();
    const bool hasRuleSets = !settings.ruleSets.isEmpty();
    const bool selective = isSelectiveMode(settings);
    if (hasRuleSets == m_hasRuleSets && selective == m_selective)
        return;
    m_hasRuleSets = hasRuleSets;
    m_selective = selective;
    recompute(true);
}

void HomeScreenModel::onRuleSetsProvider(RuleSetsStatusNotifier *status)
{
    if (status != m_ruleSets) {
        disconnect(m_ruleSetsConnection);
        m_ruleSets = status;
        if (status) {
            m_ruleSetsConnection = connect(status, &RuleSetsStatusNotifier::statusChanged, this,
                                           [this]() { onRuleSetsProvider(m_ruleSets); });
        }
    }
    const RuleSetsStatus next = status ? status->status() : RuleSetsStatus::ready;
    if (next == m_ruleSetsStatus)
        return;
    m_ruleSetsStatus = next;
    recompute(true);
}

void HomeScreenModel::onUptimeProvider(ZorudirionUptime *uptime)
{
    if (uptime == m_uptime)
        return;
    disconnect(m_uptimeConnection);
    m_uptimeWatch.reset();
    m_uptime = uptime;
    if (uptime)
        m_uptimeConnection = connect(uptime, &ZorudirionUptime::uptimeChanged, this, &HomeScreenModel::uptimeChanged);
    holdUptimeWatch();
    Q_EMIT uptimeChanged();
}

void HomeScreenModel::onExitIpProvider(ExitIpNotifier *exitIp)
{
    if (exitIp == m_exitIp)
        return;
    disconnect(m_exitIpConnection);
    m_exitIp = exitIp;
    if (exitIp)
        m_exitIpConnection = connect(exitIp, &ExitIpNotifier::addressChanged, this, &HomeScreenModel::exitIpChanged);
    Q_EMIT exitIpChanged();
}

void HomeScreenModel::onLocation()
{
    const std::optional<SelectedServer> selected = m_container->read(selectedServerProvider);
    const AsyncValue<ServerLocationList> list = m_container->read(locationsProvider);
    bool hasLocation = selected.has_value();
    const bool loading = list.isLoading();
    QString name;
    QString icon;
    QString emoji;
    QString gateway;
    if (selected) {
        name = selected->location.name;
        icon = selected->location.iconUrl;
        emoji = selected->location.emoji.value_or(QString());
        if (!selected->location.isBest && selected->gateway)
            gateway = selected->gateway->name;
    }
    if (hasLocation == m_hasLocation && loading == m_locationsLoading && name == m_locationName
        && icon == m_locationIconUrl && emoji == m_locationEmoji && gateway == m_gatewayName)
        return;
    m_hasLocation = hasLocation;
    m_locationsLoading = loading;
    m_locationName = name;
    m_locationIconUrl = icon;
    m_locationEmoji = emoji;
    m_gatewayName = gateway;
    Q_EMIT locationChanged();
}

void HomeScreenModel::recompute(bool force)
{
    const HomeStatusFlags flags = computeHomeStatusFlags(m_state, m_hasRuleSets, m_ruleSetsStatus, m_checking);
    if (flags == m_flags && !force)
        return;
    const bool activeChanged = flags.isActive != m_flags.isActive;
    m_flags = flags;
    Q_EMIT statusChanged();
    if (activeChanged)
        Q_EMIT uptimeChanged();
}

QString HomeScreenModel::uptimeText() const
{
    // Zero while no uptime is known: not active, or no connection time yet.
    if (!m_flags.isActive || !m_uptime)
        return formatUptime(std::chrono::microseconds(0));
    return m_uptime->text();
}

QString HomeScreenModel::exitIp() const
{
    return m_exitIp ? m_exitIp->addressText() : QString();
}

void HomeScreenModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    holdUptimeWatch();
    Q_EMIT shownChanged();
}

void HomeScreenModel::holdUptimeWatch()
{
    if (m_shown && m_uptime) {
        if (!m_uptimeWatch)
            m_uptimeWatch = m_uptime->watch();
    } else {
        m_uptimeWatch.reset();
    }
}

void HomeScreenModel::showFailureText(const std::exception_ptr &failure)
{
    const AppL10n &l10n = m_container->read(appLocalizationProvider)->current();
    if (const auto text = failureMessage(l10n, failure))
        Q_EMIT errorToastRequested(*text);
}

void HomeScreenModel::setHaptics(bool on)
{
    if (on == m_haptics)
        return;
    m_haptics = on;
    Q_EMIT hapticsChanged();
}

void HomeScreenModel::toggle()
{
    if (!m_container)
        return;
    if (m_haptics)
        m_container->read(hapticFeedbackProvider)->impact(platform::HapticImpact::medium);
    QPointer<HomeScreenModel> self(this);
    ProviderContainer *container = m_container;
    tasksOf(this).spawn(QStringLiteral("power button"), [self, container]() {
        return toggleZorudirion(QPointer<QObject>(self.data()), *container, [self](const AppFailure &failure) {
            if (self)
                self->showFailureText(std::make_exception_ptr(failure));
        });
    });
}

void HomeScreenModel::retryRuleSets()
{
    if (m_ruleSets)
        m_ruleSets->retry();
}

} // namespace norva
