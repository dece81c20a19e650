/*
 * Picks the engine for the run, a simulated one or the client of the local service, and ties its
 * life to the provider, whose disposal spawns the engine's own dispose().
 */
#include "engine/vpn_engine_provider.h"

#include "core/startup_providers.h"
#include "engine/daemon_vpn_engine.h"
#include "engine/simulated_vpn_engine.h"

namespace norva {

std::shared_ptr<VpnEngine> makeVpnEngine(bool testRun, DaemonClientOptions limits)
{
    // Returns before the shared folder is looked up; `limits` plays no part in a test run.
    if (testRun)
        return std::make_shared<SimulatedVpnEngine>();
    // One folder value feeds both the endpoint path and the engine, so the two cannot disagree.
    const QString shared = sharedDataDirectory();
    DaemonClientOptions options = std::move(limits);
    options.endpointFile = endpointFilePath(shared);
    return std::make_shared<DaemonVpnEngine>(options, shared);
}

const Provider<DaemonClientOptions> daemonClientLimitsProvider("daemonClientLimitsProvider",
                                                               [](Ref) { return DaemonClientOptions{}; });

const Provider<std::shared_ptr<VpnEngine>>
    vpnEngineProvider("vpnEngineProvider", [](Ref ref) -> std::shared_ptr<VpnEngine> {
        std::shared_ptr<VpnEngine> engine = makeVpnEngine(isTestRun(), ref.read(daemonClientLimitsProvider));
        ref.onDispose([engine]() {
            // The task keeps the engine alive until it has closed everything.
            spawnDetached(QStringLiteral("tunnel engine dispose"), [engine]() { return engine->dispose(); });
        });
        return engine;
    });

} // namespace norva
