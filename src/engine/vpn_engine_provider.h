#pragma once
// vpnEngineProvider: the one tunnel engine of the run. In a test run
// (NORVA_TEST=true) it is the simulated engine, otherwise the client of the
// local tunnel service. The engine is disposed with the provider.

#include "core/provider.h"
#include "engine/daemon_vpn_engine.h"

#include <memory>

namespace norva {

class VpnEngine;

// The engine for a run: simulated when `testRun`, else service-backed with
// `limits` and the endpoint file in the shared data folder (whatever
// `limits.endpointFile` says).
std::shared_ptr<VpnEngine> makeVpnEngine(bool testRun, DaemonClientOptions limits = {});

// The service client's time limits and back-off for vpnEngineProvider; the
// defaults are the product's. The end-to-end harness gives a busy machine
// longer ones, as it does the backend's.
extern const Provider<DaemonClientOptions> daemonClientLimitsProvider;

extern const Provider<std::shared_ptr<VpnEngine>> vpnEngineProvider;

} // namespace norva
