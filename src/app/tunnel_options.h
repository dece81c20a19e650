#pragma once
// The user's VPN options and split-tunnel choices as the start request takes
// them. The settings and the split tunnelling come later in the layer order
// than the engine, so the composition root hands this reader to the engine
// through tunnelOptionsProvider.

#include "engine/start_request.h"

namespace norva {

struct VpnSettings;
struct SplitTunnelSettings;
class RuleSetManager;

// The options of the given values; the rule-set references are those of the
// enabled rule-sets whose files are ready.
TunnelOptions tunnelOptionsOf(const VpnSettings &vpn, const SplitTunnelSettings &split, const RuleSetManager *ruleSets);

// Reads the current values from the container at each call.
TunnelOptionsReader tunnelOptionsReader(ProviderContainer &container);

} // namespace norva
