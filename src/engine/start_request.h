#pragma once
// The start request: the tunnel configuration asked from the backend for the
// selected location, edited for the tunnel core, with the user's VPN and
// split-tunnel options, the domains that bypass or use the tunnel and the
// notification texts.
//
// The configuration edit turns outbounds of type "block" and "dns" into route
// rule actions ("reject", "hijack-dns") and sets the log level to "warning".
// Members keep their order (nlohmann::ordered_json); members that were not
// there before come last in their object.
//
// The configuration comes from the backend (whose host and pin the remote
// document may choose) and is run by a privileged service, so the edit
// passes on only what the client knows to be harmless
// (keepHarmlessConfiguration): the members the schema of the tunnel
// configuration lists at their place (tunnel_config_schema.h), each value of
// the kind the schema gives it; the tun inbound and local proxies on a
// loopback address without tls; wireguard endpoints without a listening
// port; rule-sets that are inline, remote over https, or local files in the
// client's rule-set folder. A section or entry of the wrong JSON type goes
// whole, and so does a rule that would lose a condition. Every reference to
// a removed outbound or rule-set goes with it. Each removal is reported by
// its member path or tag, never by value; list entries are numbered as they
// stood in the document received.

#include "core/provider.h"
#include "engine/engine_records.h"
#include "engine/server_locations.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <string>

namespace norva {

struct RemoteConfig;

// What the edit trusts in a configuration.
struct TunnelConfigTrust {
    // Local rule-set files must lie directly in this folder (the rule-set
    // folder under the directory shared with the tunnel service). Empty: no
    // local rule-set is trusted.
    QString ruleSetFolder;
};

// The edited configuration object (see prepareTunnelConfiguration). When
// `removed` is given, each removal is appended to it as a short text naming
// the member's path, its steps joined by " \u203A " rather than dots, which
// the redactor would take for a host name ("log \u203A output (not allowed)",
// "inbound \"socks-in\" (listens beyond loopback)", ...).
OrderedJson editTunnelConfiguration(const OrderedJson &payload, bool setLogLevel, const TunnelConfigTrust &trust = {},
                                    QStringList *removed = nullptr);
// Makes `config` (an edited configuration) the safe form described above.
// Discarded values in its lists are entries the edit took out before; they
// are dropped without a note.
void keepHarmlessConfiguration(OrderedJson &config, const TunnelConfigTrust &trust, QStringList *removed);
// The edited configuration of the connect reply's payload as compact JSON text.
QString prepareTunnelConfiguration(const OrderedJson &payload, bool setLogLevel, const TunnelConfigTrust &trust = {},
                                   QStringList *removed = nullptr);
// A route rule whose "outbound" names a dropped block (or else dns) outbound
// becomes one with the action "reject" (or "hijack-dns") instead.
// `dropped` holds "block:<tag>" and "dns:<tag>" texts.
OrderedJson rewriteRouteRule(const OrderedJson &rule, const std::set<std::string> &dropped);

struct RoutedDomains {
    QStringList directDomains; // bypass the tunnel
    QStringList proxyDomains;  // use the tunnel
    bool operator==(const RoutedDomains &) const = default;
};
// The API host goes direct, without the port it may be written with; the
// public-IP lookup's host goes through the tunnel in every mode but
// "include". Throws std::runtime_error when the lookup URL cannot be parsed.
RoutedDomains bypassAndProxyDomains(const RemoteConfig &config, const QString &mode);

// The user's choices that shape the tunnel: the VPN options and the split
// tunnelling lists. They live in later areas (settings, split tunnelling),
// so the composition root supplies them through tunnelOptionsProvider.
struct TunnelOptions {
    QStringList dnsServers{QStringLiteral("8.8.8.8")};
    QString networkStack = QStringLiteral("mixed");
    bool memoryLimit = false;
    QString splitTunnelMode = QStringLiteral("off"); // "include", "exclude" or "off"
    QStringList splitTunnelApps;
    QStringList splitTunnelDomains;
    QStringList splitTunnelDomainSuffixes;
    QStringList splitTunnelRoutes;
    QList<RuleSetRef> splitTunnelRuleSets;
    bool operator==(const TunnelOptions &) const = default;
};

// The texts of the tunnel's notification, in the language in effect.
struct TunnelNotificationTexts {
    QString title;      // locationTitle(selection, "Norva Zorudir")
    QString connecting; // "Connecting"
    QString connected;  // "Connected"
    QString stop;       // "Disconnect"
    bool operator==(const TunnelNotificationTexts &) const = default;
};
// Follows the selection and the language.
extern const Provider<TunnelNotificationTexts> tunnelNotificationTextsProvider;

// The selected location as a title: `fallback` for no selection or the
// best-server location, else the trimmed emoji (when not blank), a blank
// and the location's name.
QString locationTitle(const std::optional<SelectedServer> &selection, const QString &fallback);

using TunnelOptionsReader = std::function<TunnelOptions()>;
// Reads the current options at each start. Must be overridden (the
// composition root does); reading it without an override throws.
extern const Provider<TunnelOptionsReader> tunnelOptionsProvider;

// Builds the start request for the current selection, asking the backend for
// the tunnel configuration. Fails with VpnFailure("No server selected"), with
// the backend's mapped failures (no secrets registered then), with a
// VpnFailure when the configuration holds no usable outbound, or with other
// errors.
QCoro::Task<VpnStartRequest> buildStartRequest(ProviderContainer &container);

using StartRequestBuilder = std::function<QCoro::Task<VpnStartRequest>()>;
// What the connection controller calls to build a request: buildStartRequest
// over the container by default; tests put a function of their own here.
extern const Provider<StartRequestBuilder> startRequestBuilderProvider;

} // namespace norva
