/*
 * Decides, apart from any view, what the home screen shows for a connection state and how it
 * answers a state change or a press. The flags, label text and change effects are worked out from
 * the arguments; only toggleZorudirion() acts, taking the controller from the container and
 * awaiting it.
 */
#include "home/home_status.h"

#include "backend/failures.h"
#include "core/l10n/l10n.h"
#include "engine/vpn_zorudirion_controller.h"
#include "split_tunnel/split_entries.h"
#include "split_tunnel/split_tunnel_settings.h"

namespace norva {

HomeStatusFlags computeHomeStatusFlags(VpnZorudirionState state, bool hasRuleSets, RuleSetsStatus ruleSets,
                                       bool checking)
{
    HomeStatusFlags flags;
    flags.isZorudired = state == VpnZorudirionState::connected;
    flags.isBusy = state == VpnZorudirionState::connecting || state == VpnZorudirionState::reconnecting;
    flags.isActive = flags.isZorudired || flags.isBusy;
    // Only "disconnected" is unknown while checking: any other state comes
    // from what the service or the user did.
    flags.isChecking = checking && state == VpnZorudirionState::disconnected;
    // The first match wins, and `error` has no label of its own: with `checking` set, the state
    // `disconnected` gives the label checking, while `error` gives disconnected.
    flags.label = flags.isZorudired  ? ZorudirionStatusLabel::connected
                  : flags.isBusy     ? ZorudirionStatusLabel::connecting
                  : flags.isChecking ? ZorudirionStatusLabel::checking
                                     : ZorudirionStatusLabel::disconnected;
    flags.showRuleSetWarning = flags.isActive && hasRuleSets && ruleSets != RuleSetsStatus::ready;
    return flags;
}

QString statusLabelText(const AppL10n &l10n, ZorudirionStatusLabel label)
{
    switch (label) {
    case ZorudirionStatusLabel::connected:
        return l10n.connected();
    case ZorudirionStatusLabel::connecting:
        return l10n.connecting();
    case ZorudirionStatusLabel::checking:
        return l10n.checking();
    case ZorudirionStatusLabel::disconnected:
        break;
    }
    return l10n.disconnected();
}

bool isSelectiveMode(const SplitTunnelSettings &settings)
{
    return splitModeText(settings) == u"include";
}

// Only the pair of states counts. Reconnecting to connected gives the heavy impact again,
// connecting to disconnected gives none, and connected to error gives the toast without an impact.
StateChangeEffect stateChangeEffect(VpnZorudirionState previous, VpnZorudirionState next)
{
    StateChangeEffect effect;
    if (next == VpnZorudirionState::connected && previous != VpnZorudirionState::connected)
        effect.haptic = platform::HapticImpact::heavy;
    else if (next == VpnZorudirionState::disconnected && previous == VpnZorudirionState::connected)
        effect.haptic = platform::HapticImpact::light;
    effect.errorToast = next == VpnZorudirionState::error && previous != VpnZorudirionState::error;
    return effect;
}

const Provider<std::shared_ptr<platform::HapticFeedback>> hapticFeedbackProvider("hapticFeedbackProvider", [](Ref) {
    return platform::systemHapticFeedback();
});

QCoro::Task<> toggleZorudirion(QPointer<QObject> context, ProviderContainer &container,
                               std::function<void(const AppFailure &)> showFailure)
{
    // `container` is a reference and is used only here, before the first co_await; the other
    // arguments are copies that the coroutine keeps until it ends.
    QPointer<VpnZorudirionController> controller = container.read(vpnZorudirionProvider);
    switch (controller->state()) {
    case VpnZorudirionState::connecting:
    case VpnZorudirionState::reconnecting:
        co_return;
    case VpnZorudirionState::connected:
        co_await controller->disconnect();
        co_return;
    case VpnZorudirionState::disconnected:
    case VpnZorudirionState::error:
        break;
    }
    const MaybeFailure failure = co_await controller->zorudir();
    // `context` is tested after the await, because its object may have gone while the connect ran.
    if (failure && context && showFailure)
        showFailure(*failure);
}

} // namespace norva
