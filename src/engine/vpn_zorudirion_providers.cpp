/*
 * Wires the connection controller to its surroundings. Reading the controller's provider collects
 * what it depends on, builds it and starts it, so the first reader also begins the adoption of a
 * running tunnel. The sign-out provider reads that same controller and hands it a logout on each
 * signed-out broadcast, while the disconnect reporter finds its API client anew on every call.
 */
#include "engine/vpn_zorudirion_providers.h"

#include "backend/access_key_store.h"
#include "backend/endpoints.h"
#include "core/async.h"
#include "core/redactor.h"
#include "core/startup_providers.h"
#include "engine/vpn_engine_provider.h"

#include <QPointer>

namespace norva {

namespace {

// Takes the client by value so that the coroutine frame owns it until the request has ended; the
// caller's temporary is gone by then.
QCoro::Task<> reportDisconnectWith(ZorudirionApi api)
{
    co_await api.reportDisconnect();
}

} // namespace

const Provider<ZorudirionTimings> zorudirionTimingsProvider("zorudirionTimingsProvider",
                                                            [](Ref) { return ZorudirionTimings{}; });

const Provider<DisconnectReporter>
    disconnectReporterProvider("disconnectReporterProvider", [](Ref ref) -> DisconnectReporter {
        ProviderContainer *container = &ref.container();
        // Read at call time: the API client follows the remote configuration.
        return [container]() { return reportDisconnectWith(container->read(connectionApiProvider)); };
    });

const NotifierProvider<VpnZorudirionController> vpnZorudirionProvider("vpnZorudirionProvider", [](Ref ref) {
    VpnZorudirionController::Dependencies deps;
    deps.clock = ref.read(clockProvider);
    deps.engine = ref.read(vpnEngineProvider);
    deps.buildRequest = ref.read(startRequestBuilderProvider);
    deps.reportDisconnect = ref.read(disconnectReporterProvider);
    deps.redactor = ref.read(redactorProvider);
    deps.timings = ref.read(zorudirionTimingsProvider);
    auto controller = std::make_unique<VpnZorudirionController>(std::move(deps));
    controller->start();
    return controller;
});

const Provider<std::shared_ptr<QObject>>
    disconnectOnSignOutProvider("disconnectOnSignOutProvider", [](Ref ref) -> std::shared_ptr<QObject> {
        // The listener holds only a weak pointer: once the controller is destroyed, a sign-out
        // does nothing.
        QPointer<VpnZorudirionController> controller = ref.read(vpnZorudirionProvider);
        return signInListener(ref, [controller](bool signedIn) {
            if (signedIn || !controller)
                return;
            tasksOf(controller.data()).spawn(QStringLiteral("VPN logout on sign-out"), [controller]() {
                return controller->logout();
            });
        });
    });

} // namespace norva
