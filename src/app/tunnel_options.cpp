/*
 * Turns the user's VPN and split-tunnel settings into the options of a tunnel start request.
 * tunnelOptionsReader() fetches the settings from the container and passes them to
 * tunnelOptionsOf(), which works on its arguments alone.
 */
#include "app/tunnel_options.h"

#include "settings/vpn_settings.h"
#include "split_tunnel/rule_set_manager.h"
#include "split_tunnel/split_entries.h"
#include "split_tunnel/split_tunnel_settings.h"

namespace norva {

TunnelOptions tunnelOptionsOf(const VpnSettings &vpn, const SplitTunnelSettings &split, const RuleSetManager *ruleSets)
{
    TunnelOptions options;
    options.dnsServers = {dnsOptionAddress(vpn.dns)};
    options.networkStack = networkStackName(vpn.networkStack);
    options.memoryLimit = vpn.memoryLimit;
    options.splitTunnelMode = splitModeText(split);
    // The lists go along also while split tunnelling is off.
    options.splitTunnelApps = splitAppIds(split);
    const SplitTargets targets = splitTargetsOf(split);
    options.splitTunnelDomains = targets.domains;
    options.splitTunnelDomainSuffixes = targets.domainSuffixes;
    options.splitTunnelRoutes = targets.routes;
    // Without a manager the rule-set references keep their default value.
    if (ruleSets)
        options.splitTunnelRuleSets = ruleSets->ruleSetRefsFor(split.ruleSets);
    return options;
}

TunnelOptionsReader tunnelOptionsReader(ProviderContainer &container)
{
    // The reader keeps a plain pointer, so it must not be called after the container is gone.
    ProviderContainer *c = &container;
    return [c]() {
        const VpnSettings vpn = c->read(vpnSettingsProvider)->settings();
        const SplitTunnelSettings split = c->read(splitTunnelSettingsProvider)->settings();
        // This shared pointer keeps the manager alive while tunnelOptionsOf() uses the raw one.
        const std::shared_ptr<RuleSetManager> ruleSets = c->read(ruleSetManagerProvider);
        return tunnelOptionsOf(vpn, split, ruleSets.get());
    };
}

} // namespace norva
