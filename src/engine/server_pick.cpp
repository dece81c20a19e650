/*
 * Stores a server choice and, if the VPN was connected at that moment, reconnects so the tunnel
 * uses it. pickServer waits for the reconnect and puts the earlier choice back when it fails,
 * while pickServerFromPanel starts it as a background task and only logs a failure. Choices go
 * through the notifier behind savedServerProvider, and a counter kept per container tells
 * overlapping picks apart.
 */
#include "engine/server_pick.h"

#include "backend/failures.h"
#include "core/async.h"
#include "core/l10n/l10n.h"
#include "engine/engine_logging.h"
#include "engine/vpn_zorudirion_controller.h"

#include <QPointer>

#include <memory>

namespace norva {

namespace {

// Moves on with every pick in a container, so a late restart failure can
// tell whether a newer pick came after it.
const Provider<std::shared_ptr<quint64>> pickCounterProvider("pickCounterProvider",
                                                             [](Ref) { return std::make_shared<quint64>(0); });

// Compares only the location id and the gateway name, the two values that are stored. A choice of
// the whole location matches only a stored choice without a gateway.
bool holdsChoice(const std::optional<SelectedServer> &stored, qint64 locationId,
                 const std::optional<QString> &gatewayName)
{
    if (!stored || stored->location.id != locationId)
        return false;
    const std::optional<QString> storedGateway = stored->gateway ? std::optional<QString>(stored->gateway->name)
                                                                 : std::nullopt;
    return storedGateway == gatewayName;
}

} // namespace

QCoro::Task<> pickServer(ProviderContainer &container, ServerLocation location, std::optional<Gateway> gateway,
                         PickServerHooks hooks)
{
    // Everything the pick needs is read before anything changes.
    QPointer<VpnZorudirionController> controller = container.read(vpnZorudirionProvider);
    const VpnZorudirionState stateAtPick = controller->state();
    QPointer<SelectedServerNotifier> saved = container.read(savedServerProvider);
    // A copy, taken before selectServer: selection() returns a reference into the notifier, which
    // would show the new choice afterwards.
    const std::optional<SelectedServer> earlier = saved->selection();
    const AppL10n *l10n = &container.read(appLocalizationProvider)->current();
    std::shared_ptr<quint64> picks = container.read(pickCounterProvider);
    const quint64 thisPick = ++*picks;
    const qint64 locationId = location.id;
    const std::optional<QString> gatewayName = gateway ? std::optional<QString>(gateway->name) : std::nullopt;

    saved->selectServer(location, gateway);
    if (hooks.navigateHome)
        hooks.navigateHome();

    // The state from before the pick decides, and the QPointer is checked because the calls above
    // may have ended the controller.
    if (stateAtPick != VpnZorudirionState::connected || !controller)
        co_return;
    const ScopeGuard alive = container.tasks().guard(); // the texts below live in the container
    const MaybeFailure failure = co_await controller->reconnect();
    if (!failure || !alive)
        co_return;

    qCWarning(lcEngine).noquote() << "reconnect after a server pick failed:" << failure->message();
    // Both tests are needed. With picks A (1) and B (2), A's failure finds the counter at 2 and
    // leaves B alone, even if B names the same server. holdsChoice catches changes that don't move
    // the counter, such as pickServerFromPanel or a cleared choice.
    if (saved && *picks == thisPick && holdsChoice(saved->selection(), locationId, gatewayName)) {
        if (earlier)
            saved->selectServer(earlier->location, earlier->gateway);
        else
            saved->clearSelectedServer();
    } else {
        qCInfo(lcEngine) << "a newer server choice was made meanwhile; it stays";
    }
    if (hooks.showFailure) {
        const std::optional<QString> text = failureMessage(*l10n, std::make_exception_ptr(*failure));
        hooks.showFailure(text.value_or(l10n->somethingWentWrong()));
    }
}

void pickServerFromPanel(ProviderContainer &container, ServerLocation location, std::optional<Gateway> gateway)
{
    QPointer<VpnZorudirionController> controller = container.read(vpnZorudirionProvider);
    const VpnZorudirionState stateAtPick = controller->state();
    container.read(savedServerProvider)->selectServer(location, gateway);
    if (stateAtPick != VpnZorudirionState::connected)
        return;
    container.tasks().spawn(QStringLiteral("reconnect after a server pick"), [controller]() -> QCoro::Task<> {
        // The task holds only a QPointer, so a controller destroyed before this point ends it
        // quietly.
        if (!controller)
            co_return;
        const MaybeFailure failure = co_await controller->reconnect();
        if (failure)
            qCWarning(lcEngine).noquote() << "reconnect after a server pick failed:" << failure->message();
    });
}

} // namespace norva
