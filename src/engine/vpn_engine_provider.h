#pragma once
// vpnEngineProvider: the one tunnel engine of the run. In a test run
// (NORVA_TEST=true) it is the simulated engine, otherwise the client of the
// local tunnel service. The engine is disposed with the provider.

#include "core/provider.h"

#include <memory>

namespace norva {

class VpnEngine;

// The engine for a run: simulated when `testRun`, else service-backed with
// the endpoint file in the shared data folder.
std::shared_ptr<VpnEngine> makeVpnEngine(bool testRun);

extern const Provider<std::shared_ptr<VpnEngine>> vpnEngineProvider;

} // namespace norva
