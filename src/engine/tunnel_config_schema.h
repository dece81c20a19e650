#pragma once
// The schema of the tunnel configuration the privileged service is given:
// for each kind of object the tunnel core reads (sing-box 1.13), the members
// that act only on traffic, and the members known to act beyond it, each with
// the reason it is refused. The safe form (keepHarmlessConfiguration) keeps
// no member that is not in the schema at its place. The table itself is in
// tunnel_config_schema.cpp, one readable list per kind of object.

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <span>
#include <string_view>

namespace norva::tunnelschema {

using OrderedJson = nlohmann::ordered_json;

// What a member's value must be.
enum class Kind : std::uint8_t {
    value,         // a string, number, true, false or null, or a list of them
    pem,           // inline PEM text: one string, or a list of its lines
    httpsUrl,      // a URL the core fetches: https only
    offOnly,       // kept only when false (true changes the machine)
    plugin,        // a shadowsocks plugin the core builds in
    pluginOptions, // that plugin's options, each from its list
    dataMap,       // names are data (header or host names), values as `value`
    object,        // an object of `shape`
    list,          // a list of objects of `shape`
    rules,         // a list of rules of `shape`; a rule that would lose a member goes whole
    resolver,      // a DNS server's tag, or an object of `shape`
    flagOrObject,  // true or false, or an object of `shape`
    refused,       // known, and refused: `why`
};

// The kinds of object. A family (outbound, inbound, DNS server, transport,
// rule, rule-set, ...) stands for the shape its "type" member chooses.
enum class Shape : std::uint8_t {
    none,
    top,
    log,
    dns,
    dnsFakeIp,
    dnsServer, // family
    dnsServerLegacy,
    dnsServerLocal,
    dnsServerHosts,
    dnsServerPlain,
    dnsServerTls,
    dnsServerHttps,
    dnsServerDhcp,
    dnsServerFakeIp,
    resolverOptions,
    dnsRule, // family
    dnsRuleDefault,
    dnsRuleLogical,
    inbound, // family
    inboundTun,
    inboundProxy,
    inboundDirect,
    tunPlatform,
    proxyUser,
    outbound, // family
    outboundDirect,
    outboundSelector,
    outboundUrlTest,
    outboundSocks,
    outboundHttp,
    outboundShadowsocks,
    outboundVmess,
    outboundTrojan,
    outboundVless,
    outboundHysteria,
    outboundHysteria2,
    outboundTuic,
    outboundShadowTls,
    outboundAnyTls,
    outboundWireGuard,
    wireGuardPeerLegacy,
    hysteria2Obfs,
    udpOverTcp,
    endpoint, // family
    endpointWireGuard,
    wireGuardPeer,
    tls,
    tlsEch,
    tlsUtls,
    tlsReality,
    transport, // family
    transportHttp,
    transportWebSocket,
    transportQuic,
    transportGrpc,
    transportHttpUpgrade,
    multiplex,
    brutal,
    route,
    routeRule, // family
    routeRuleDefault,
    routeRuleLogical,
    ruleSet, // family
    ruleSetInline,
    ruleSetLocal,
    ruleSetRemote,
    headlessRule, // family
    headlessRuleDefault,
    headlessRuleLogical,
};

// How many objects down a member may stand. Deeper than this, a
// configuration is not one a backend writes: rules nested in rules are the
// only way down the schema that has no end.
inline constexpr int kMaxSchemaDepth = 32;

struct Member {
    std::string_view name;
    Kind kind = Kind::value;
    Shape shape = Shape::none; // of the object, the list's entries or the rules
    std::string_view why = {}; // for Kind::refused
};

// The shape `object` takes at a place of `shape`: for a family, the one its
// "type" chooses (Shape::none for a type not allowed); else `shape` itself.
Shape resolveShape(Shape shape, const OrderedJson &object);
bool isFamily(Shape shape);
// The member `name` of `shape` (a resolved shape), or nullptr.
const Member *findMember(Shape shape, std::string_view name);

// The plugins the core builds in, and the options of each that act on
// traffic only.
bool isBuiltInPlugin(std::string_view plugin);
bool isPluginOption(std::string_view plugin, std::string_view option);

// The path of the first member of `config` (a whole configuration) that is
// not in the schema at its place, or that the schema refuses; empty when
// there is none. Values are not judged.
QString firstMemberOutsideSchema(const OrderedJson &config);

} // namespace norva::tunnelschema
