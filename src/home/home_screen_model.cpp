/*
 * Turns what several providers report into the properties and signals the home screen binds to.
 * The controller, split-tunnel and rule-set handlers each copy the current status, change their
 * own part and pass it to showStatus(), which works out the flags and signals only a real
 * difference. The location is rebuilt and compared in the same way, while uptime and exit address
 * changes are forwarded from their own objects. Presses go the other way, from toggle() to the
 * connection controller.
 */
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
    // Without a container the model keeps its defaults: it shows disconnected, follows nothing,
    // has an empty statusText(), and toggle() does nothing.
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
    // A change of language changes the status's words.
    m_subscriptions.push_back(
        c.listen(appLocalizationProvider, [this](AppLocalization *) { Q_EMIT statusTextChanged(); }));

    // The values present now; the state-change listener starts with the next change.
    VpnZorudirionController *controller = c.read(vpnZorudirionProvider);
    // Seeded before onController() runs, so that it sees no change of state. Otherwise a screen
    // opened over a running tunnel would count as disconnected to connected and give a heavy
    // haptic impact.
    m_status.state = controller->state();
    m_status.checking = controller->checking();
    onController(controller);
    onSplitSettings();
    onRuleSetsProvider(c.read(ruleSetsStatusProvider));
    onUptimeProvider(c.read(connectionUptimeProvider));
    onExitIpProvider(c.read(exitIpProvider));
    onLocation();
    showStatus(m_status);
}

// Runs when the provider hands over a controller and when the current one signals a change; for
// the same pointer the connections stay and only the values are reread. A null controller leaves
// the last status on show.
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
    const VpnZorudirionState previous = m_status.state;
    Status next = m_status;
    next.state = controller->state();
    next.checking = controller->checking();
    if (previous == next.state) {
        // Only whether a tunnel runs became known (or unknown).
        showStatus(next);
        return;
    }
    const StateChangeEffect effect = stateChangeEffect(previous, next.state);
    // The status goes out before the haptic and the toast, so a handler of errorToastRequested
    // already reads the new state from this model.
    showStatus(next);
    if (effect.haptic && m_haptics)
        m_container->read(hapticFeedbackProvider)->impact(*effect.haptic);
    if (effect.errorToast)
        showFailureText(std::make_exception_ptr(VpnFailure(QStringLiteral("VPN error"))));
}

void HomeScreenModel::onSplitSettings()
{
    const SplitTunnelSettings &settings = m_container->read(splitTunnelSettingsProvider)->settings();
    // Set before showStatus(), which reads it for the warning flag. It is not part of Status, so
    // while disconnected a change of it alone signals nothing.
    m_hasRuleSets = !settings.ruleSets.isEmpty();
    Status next = m_status;
    next.selective = isSelectiveMode(settings);
    showStatus(next);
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
    Status next = m_status;
    // No notifier counts as ready, which keeps the rule-set warning off.
    next.ruleSetsStatus = status ? status->status() : RuleSetsStatus::ready;
    showStatus(next);
}

void HomeScreenModel::onUptimeProvider(ZorudirionUptime *uptime)
{
    if (uptime == m_uptime)
        return;
    disconnect(m_uptimeConnection);
    // Released before the pointer changes, so the old object loses its watcher; holdUptimeWatch()
    // then takes a token from the new one if the screen is shown.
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

// Reads both providers whichever of them changed. Without a selection the texts stay empty, while
// `loading` still follows the list.
void HomeScreenModel::onLocation()
{
    const std::optional<SelectedServer> selected = m_container->read(selectedServerProvider);
    const AsyncValue<ServerLocationList> list = m_container->read(locationsProvider);
    Location next;
    next.hasLocation = selected.has_value();
    next.loading = list.isLoading();
    if (selected) {
        next.name = selected->location.name;
        next.iconUrl = selected->location.iconUrl;
        next.emoji = selected->location.emoji.value_or(QString());
        // A location marked `isBest` leaves the gateway name empty even if a gateway is set with
        // it.
        if (!selected->location.isBest && selected->gateway)
            next.gatewayName = selected->gateway->name;
    }
    if (next == m_location)
        return;
    m_location = std::move(next);
    Q_EMIT locationChanged();
}

// Callers need not fill in `flags`: they are recomputed before the comparison, so a changed
// m_hasRuleSets is noticed even when the rest of `next` is equal.
void HomeScreenModel::showStatus(Status next)
{
    next.flags = computeHomeStatusFlags(next.state, m_hasRuleSets, next.ruleSetsStatus, next.checking);
    if (next == m_status)
        return;
    // Compared before m_status is overwritten. statusText() and uptimeText() depend on these flags
    // but have their own signals: connecting to connected changes the label but not isActive, so
    // statusTextChanged goes out and uptimeChanged does not.
    const bool activeChanged = next.flags.isActive != m_status.flags.isActive;
    const bool labelChanged = next.flags.label != m_status.flags.label;
    m_status = next;
    Q_EMIT statusChanged();
    if (labelChanged)
        Q_EMIT statusTextChanged();
    if (activeChanged)
        Q_EMIT uptimeChanged();
}

QString HomeScreenModel::uptimeText() const
{
    // Zero while no uptime is known: not active, or no connection time yet.
    if (!m_status.flags.isActive || !m_uptime)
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

// Has to run after each change of m_shown or m_uptime. Giving the token back lets the uptime's
// timer stop once nobody else watches.
void HomeScreenModel::holdUptimeWatch()
{
    if (m_shown && m_uptime) {
        if (!m_uptimeWatch)
            m_uptimeWatch = m_uptime->watch();
    } else {
        m_uptimeWatch.reset();
    }
}

QString HomeScreenModel::statusText() const
{
    if (!m_container)
        return QString();
    return statusLabelText(m_container->read(appLocalizationProvider)->current(), m_status.flags.label);
}

void HomeScreenModel::showFailureText(const std::exception_ptr &failure)
{
    const AppL10n &l10n = m_container->read(appLocalizationProvider)->current();
    // A failure for which failureMessage() has no text raises no toast.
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
    // The failure callback runs after an await, so it checks through this QPointer that the model
    // still exists before touching it.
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
