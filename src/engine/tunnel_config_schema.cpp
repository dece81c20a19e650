// The schema table of the tunnel configuration: what the privileged service
// may be given, member by member. This is the list a reviewer checks; the
// code that applies it is in start_request_safe.cpp.
//
// Each kind of object lists its own members and the groups it shares with
// others (dial fields, server fields, listen fields, rule items, rule
// actions). A member not listed at its place is removed. A member listed as
// refused is removed too, with the reason given here.

#include "engine/tunnel_config_schema.h"

#include <array>

namespace norva::tunnelschema {

namespace {

using K = Kind;
using S = Shape;

constexpr std::string_view namesFile = "names a file or program";
constexpr std::string_view otherNamespace = "enters another network namespace";
constexpr std::string_view beyondTunnel = "changes the machine beyond the tunnel";

// ------------------------------------------------------------ shared groups

// How the core dials out (outbounds, endpoints, DNS servers).
constexpr Member dialFields[] = {
    {"detour"},
    {"bind_interface"},
    {"inet4_bind_address"},
    {"inet6_bind_address"},
    {"bind_address_no_port"},
    {"routing_mark"},
    {"reuse_addr"},
    {"connect_timeout"},
    {"tcp_fast_open"},
    {"tcp_multi_path"},
    {"disable_tcp_keep_alive"},
    {"tcp_keep_alive"},
    {"tcp_keep_alive_interval"},
    {"tcp_keep_alive_count"},
    {"udp_fragment"},
    {"domain_resolver", K::resolver, S::resolverOptions},
    {"network_strategy"},
    {"network_type"},
    {"fallback_network_type"},
    {"fallback_delay"},
    {"domain_strategy"},
    {"netns", K::refused, S::none, otherNamespace},
    {"protect_path", K::refused, S::none, namesFile},
};

constexpr Member serverFields[] = {{"server"}, {"server_port"}};

// How a local proxy inbound listens (on loopback only: see the inbound check).
constexpr Member listenFields[] = {
    {"listen"},         {"listen_port"},
    {"bind_interface"}, {"routing_mark"},
    {"reuse_addr"},     {"tcp_fast_open"},
    {"tcp_multi_path"}, {"disable_tcp_keep_alive"},
    {"tcp_keep_alive"}, {"tcp_keep_alive_interval"},
    {"udp_fragment"},   {"udp_timeout"},
    {"detour"},         {"netns", K::refused, S::none, otherNamespace},
};

constexpr Member typeAndTag[] = {{"type"}, {"tag"}};

// Rule items every kind of rule has (route, DNS, rule-set rules).
constexpr Member ruleItems[] = {
    {"network"},
    {"domain"},
    {"domain_suffix"},
    {"domain_keyword"},
    {"domain_regex"},
    {"source_ip_cidr"},
    {"ip_cidr"},
    {"source_port"},
    {"source_port_range"},
    {"port"},
    {"port_range"},
    {"process_name"},
    {"process_path"},
    {"process_path_regex"},
    {"package_name"},
    {"network_type"},
    {"network_is_expensive"},
    {"network_is_constrained"},
    {"wifi_ssid"},
    {"wifi_bssid"},
    {"network_interface_address"},
    {"default_interface_address"},
    {"invert"},
};

// Rule items of the route's and the DNS rules (not of rule-set rules).
constexpr Member connectionRuleItems[] = {
    {"type"},
    {"inbound"},
    {"ip_version"},
    {"auth_user"},
    {"protocol"},
    {"client"},
    {"source_ip_is_private"},
    {"ip_is_private"},
    {"user"},
    {"user_id"},
    {"clash_mode"},
    {"interface_address"},
    {"rule_set"},
    {"rule_set_ip_cidr_match_source"},
    {"rule_set_ipcidr_match_source"},
};

constexpr Member logicalRule[] = {{"type"}, {"mode"}, {"invert"}};

// What a route rule does with a match.
constexpr Member routeActions[] = {
    {"action"},
    {"outbound"},
    {"override_address"},
    {"override_port"},
    {"network_strategy"},
    {"network_type"},
    {"fallback_network_type"},
    {"fallback_delay"},
    {"udp_disable_domain_unmapping"},
    {"udp_connect"},
    {"udp_timeout"},
    {"tls_fragment"},
    {"tls_fragment_fallback_delay"},
    {"tls_record_fragment"},
    {"method"},
    {"no_drop"},
    {"sniffer"},
    {"timeout"},
    {"server"},
    {"strategy"},
    {"disable_cache"},
    {"rewrite_ttl"},
    {"client_subnet"},
};

// What a DNS rule does with a match; also a dialer's domain resolver.
constexpr Member dnsActions[] = {
    {"action"}, {"server"},  {"strategy"}, {"disable_cache"}, {"rewrite_ttl"}, {"client_subnet"},
    {"method"}, {"no_drop"}, {"rcode"},    {"answer"},        {"ns"},          {"extra"},
};

constexpr Member tlsAndTransport[] = {
    {"tls", K::object, S::tls},
    {"multiplex", K::object, S::multiplex},
    {"transport", K::object, S::transport},
};

// ------------------------------------------------------------------ objects

constexpr Member top[] = {
    {"log", K::object, S::log},          {"dns", K::object, S::dns},          {"inbounds", K::list, S::inbound},
    {"outbounds", K::list, S::outbound}, {"endpoints", K::list, S::endpoint}, {"route", K::object, S::route},
};

constexpr Member logMembers[] = {{"level"}, {"timestamp"}, {"disabled"}};

constexpr Member dns[] = {
    {"servers", K::list, S::dnsServer},
    {"rules", K::rules, S::dnsRule},
    {"final"},
    {"strategy"},
    {"disable_cache"},
    {"disable_expire"},
    {"independent_cache"},
    {"cache_capacity"},
    {"reverse_mapping"},
    {"client_subnet"},
    {"fakeip", K::object, S::dnsFakeIp},
};

constexpr Member dnsFakeIp[] = {{"enabled"}, {"inet4_range"}, {"inet6_range"}};

// A DNS server without "type": the older form, its kind in its address.
constexpr Member dnsServerLegacy[] = {
    {"tag"}, {"address"}, {"address_resolver"}, {"address_strategy"}, {"strategy"}, {"detour"}, {"client_subnet"},
};
constexpr Member dnsServerLocal[] = {{"prefer_go"}};
constexpr Member dnsServerHosts[] = {
    {"predefined", K::dataMap},
    {"path", K::refused, S::none, namesFile},
};
constexpr Member dnsServerTls[] = {{"tls", K::object, S::tls}};
constexpr Member dnsServerHttps[] = {{"path"}, {"headers", K::dataMap}, {"tls", K::object, S::tls}};
constexpr Member dnsServerDhcp[] = {{"interface"}};
constexpr Member dnsServerFakeIp[] = {{"inet4_range"}, {"inet6_range"}};

constexpr Member dnsRuleDefault[] = {
    {"query_type"},
    {"ip_accept_any"},
    {"rule_set_ip_cidr_accept_empty"},
    {"outbound"},
};
constexpr Member dnsRuleLogical[] = {{"rules", K::rules, S::dnsRule}};

constexpr Member inboundTun[] = {
    {"interface_name"},
    {"address"},
    {"mtu"},
    {"auto_route"},
    {"iproute2_table_index"},
    {"iproute2_rule_index"},
    {"auto_redirect"},
    {"auto_redirect_input_mark"},
    {"auto_redirect_output_mark"},
    {"auto_redirect_reset_mark"},
    {"auto_redirect_nfqueue"},
    {"exclude_mptcp"},
    {"loopback_address"},
    {"strict_route"},
    {"route_address"},
    {"route_exclude_address"},
    {"route_address_set"},
    {"route_exclude_address_set"},
    {"endpoint_independent_nat"},
    {"udp_timeout"},
    {"stack"},
    {"include_interface"},
    {"exclude_interface"},
    {"include_uid"},
    {"include_uid_range"},
    {"exclude_uid"},
    {"exclude_uid_range"},
    {"include_android_user"},
    {"include_package"},
    {"exclude_package"},
    {"platform", K::object, S::tunPlatform},
};
constexpr Member tunPlatform[] = {{"http_proxy", K::refused, S::none, beyondTunnel}};
// mixed, socks and http: local proxies.
constexpr Member inboundProxy[] = {
    {"users", K::list, S::proxyUser},
    {"set_system_proxy", K::offOnly, S::none, beyondTunnel},
};
constexpr Member proxyUser[] = {{"username"}, {"password"}};
constexpr Member inboundDirect[] = {{"network"}, {"override_address"}, {"override_port"}};

constexpr Member outboundSelector[] = {{"outbounds"}, {"default"}, {"interrupt_exist_connections"}};
constexpr Member outboundUrlTest[] = {
    {"outbounds"}, {"url", K::httpsUrl}, {"interval"}, {"tolerance"}, {"idle_timeout"}, {"interrupt_exist_connections"},
};
constexpr Member outboundSocks[] = {
    {"version"}, {"username"}, {"password"}, {"network"}, {"udp_over_tcp", K::flagOrObject, S::udpOverTcp},
};
constexpr Member outboundHttp[] = {
    {"username"}, {"password"}, {"path"}, {"headers", K::dataMap}, {"tls", K::object, S::tls},
};
constexpr Member outboundShadowsocks[] = {
    {"method"},
    {"password"},
    {"plugin", K::plugin},
    {"plugin_opts", K::pluginOptions},
    {"network"},
    {"udp_over_tcp", K::flagOrObject, S::udpOverTcp},
    {"multiplex", K::object, S::multiplex},
};
constexpr Member outboundVmess[] = {
    {"uuid"},    {"security"},        {"alter_id"}, {"global_padding"}, {"authenticated_length"},
    {"network"}, {"packet_encoding"},
};
constexpr Member outboundTrojan[] = {{"password"}, {"network"}};
constexpr Member outboundVless[] = {{"uuid"}, {"flow"}, {"network"}, {"packet_encoding"}};
constexpr Member outboundHysteria[] = {
    {"server_ports"}, {"hop_interval"},
    {"up"},           {"up_mbps"},
    {"down"},         {"down_mbps"},
    {"obfs"},         {"auth"},
    {"auth_str"},     {"recv_window_conn"},
    {"recv_window"},  {"disable_mtu_discovery"},
    {"network"},      {"tls", K::object, S::tls},
};
constexpr Member outboundHysteria2[] = {
    {"server_ports"},
    {"hop_interval"},
    {"up_mbps"},
    {"down_mbps"},
    {"obfs", K::object, S::hysteria2Obfs},
    {"password"},
    {"network"},
    {"brutal_debug"},
    {"tls", K::object, S::tls},
};
constexpr Member hysteria2Obfs[] = {{"type"}, {"password"}};
constexpr Member outboundTuic[] = {
    {"uuid"},           {"password"},        {"congestion_control"},
    {"udp_relay_mode"}, {"udp_over_stream"}, {"zero_rtt_handshake"},
    {"heartbeat"},      {"network"},         {"tls", K::object, S::tls},
};
constexpr Member outboundShadowTls[] = {{"version"}, {"password"}, {"tls", K::object, S::tls}};
constexpr Member outboundAnyTls[] = {
    {"password"},         {"idle_session_check_interval"}, {"idle_session_timeout"},
    {"min_idle_session"}, {"tls", K::object, S::tls},
};
// The older wireguard outbound: a client link, no interface of the system.
constexpr Member outboundWireGuard[] = {
    {"local_address"},
    {"private_key"},
    {"peer_public_key"},
    {"pre_shared_key"},
    {"reserved"},
    {"peers", K::list, S::wireGuardPeerLegacy},
    {"mtu"},
    {"network"},
    {"gso"},
    {"workers"},
};
constexpr Member wireGuardPeerLegacy[] = {
    {"server"}, {"server_port"}, {"public_key"}, {"pre_shared_key"}, {"allowed_ips"}, {"reserved"},
};
constexpr Member udpOverTcp[] = {{"enabled"}, {"version"}};

// A wireguard endpoint is a client link, never a listener.
constexpr Member endpointWireGuard[] = {
    {"system"},      {"name"},        {"mtu"},
    {"address"},     {"private_key"}, {"peers", K::list, S::wireGuardPeer},
    {"udp_timeout"}, {"workers"},     {"listen_port", K::refused, S::none, "a listener"},
};
constexpr Member wireGuardPeer[] = {
    {"address"},  {"port"}, {"public_key"}, {"pre_shared_key"}, {"allowed_ips"}, {"persistent_keepalive_interval"},
    {"reserved"},
};

// A client's tls: inline certificates only, no file, no kernel module.
constexpr Member tls[] = {
    {"enabled"},
    {"disable_sni"},
    {"server_name"},
    {"insecure"},
    {"alpn"},
    {"min_version"},
    {"max_version"},
    {"cipher_suites"},
    {"curve_preferences"},
    {"certificate", K::pem},
    {"certificate_public_key_sha256"},
    {"client_certificate", K::pem},
    {"client_key", K::pem},
    {"fragment"},
    {"fragment_fallback_delay"},
    {"record_fragment"},
    {"ech", K::object, S::tlsEch},
    {"utls", K::object, S::tlsUtls},
    {"reality", K::object, S::tlsReality},
    {"certificate_path", K::refused, S::none, namesFile},
    {"client_certificate_path", K::refused, S::none, namesFile},
    {"client_key_path", K::refused, S::none, namesFile},
    {"key_path", K::refused, S::none, namesFile},
    {"acme", K::refused, S::none, namesFile},
    {"kernel_tx", K::refused, S::none, "loads a kernel module"},
    {"kernel_rx", K::refused, S::none, "loads a kernel module"},
};
constexpr Member tlsEch[] = {
    {"enabled"},
    {"config", K::pem},
    {"query_server_name"},
    {"pq_signature_schemes_enabled"},
    {"dynamic_record_sizing_disabled"},
    {"config_path", K::refused, S::none, namesFile},
};
constexpr Member tlsUtls[] = {{"enabled"}, {"fingerprint"}};
constexpr Member tlsReality[] = {{"enabled"}, {"public_key"}, {"short_id"}};

// The transports' "path" is the path of their HTTP requests.
constexpr Member transportHttp[] = {
    {"type"}, {"host"}, {"path"}, {"method"}, {"headers", K::dataMap}, {"idle_timeout"}, {"ping_timeout"},
};
constexpr Member transportWebSocket[] = {
    {"type"}, {"path"}, {"headers", K::dataMap}, {"max_early_data"}, {"early_data_header_name"},
};
constexpr Member transportQuic[] = {{"type"}};
constexpr Member transportGrpc[] = {
    {"type"}, {"service_name"}, {"idle_timeout"}, {"ping_timeout"}, {"permit_without_stream"},
};
constexpr Member transportHttpUpgrade[] = {{"type"}, {"host"}, {"path"}, {"headers", K::dataMap}};

constexpr Member multiplex[] = {
    {"enabled"},
    {"protocol"},
    {"max_connections"},
    {"min_streams"},
    {"max_streams"},
    {"padding"},
    {"brutal", K::object, S::brutal},
};
constexpr Member brutal[] = {{"enabled"}, {"up_mbps"}, {"down_mbps"}};

constexpr Member routeMembers[] = {
    {"rules", K::rules, S::routeRule},
    {"rule_set", K::list, S::ruleSet},
    {"final"},
    {"auto_detect_interface"},
    {"override_android_vpn"},
    {"default_interface"},
    {"default_mark"},
    {"default_domain_resolver", K::resolver, S::resolverOptions},
    {"default_network_strategy"},
    {"default_network_type"},
    {"default_fallback_network_type"},
    {"default_fallback_delay"},
    {"find_process"},
    // Older cores download these databases into their working folder.
    {"geoip", K::refused, S::none, "downloads a database file"},
    {"geosite", K::refused, S::none, "downloads a database file"},
    {"dhcp_lease_files", K::refused, S::none, namesFile},
};
constexpr Member routeRuleLogical[] = {{"rules", K::rules, S::routeRule}};

// A local rule-set's "path" was vetted before (a file of the rule-set folder).
constexpr Member ruleSetInline[] = {{"rules", K::rules, S::headlessRule}};
constexpr Member ruleSetLocal[] = {{"format"}, {"path"}};
constexpr Member ruleSetRemote[] = {
    {"format"},
    {"url", K::httpsUrl},
    {"download_detour"},
    {"update_interval"},
};
constexpr Member headlessRuleDefault[] = {{"type"}, {"query_type"}};
constexpr Member headlessRuleLogical[] = {{"rules", K::rules, S::headlessRule}};

// --------------------------------------------------------------- the table

using Group = std::span<const Member>;

struct ShapeMembers {
    Shape shape;
    std::array<Group, 5> groups;
};

constexpr ShapeMembers shapes[] = {
    {S::top, {top}},
    {S::log, {logMembers}},
    {S::dns, {dns}},
    {S::dnsFakeIp, {dnsFakeIp}},
    {S::dnsServerLegacy, {dnsServerLegacy}},
    {S::dnsServerLocal, {typeAndTag, dnsServerLocal, dialFields}},
    {S::dnsServerHosts, {typeAndTag, dnsServerHosts}},
    {S::dnsServerPlain, {typeAndTag, serverFields, dialFields}},
    {S::dnsServerTls, {typeAndTag, dnsServerTls, serverFields, dialFields}},
    {S::dnsServerHttps, {typeAndTag, dnsServerHttps, serverFields, dialFields}},
    {S::dnsServerDhcp, {typeAndTag, dnsServerDhcp, dialFields}},
    {S::dnsServerFakeIp, {typeAndTag, dnsServerFakeIp}},
    {S::resolverOptions, {dnsActions}},
    {S::dnsRuleDefault, {ruleItems, connectionRuleItems, dnsRuleDefault, dnsActions}},
    {S::dnsRuleLogical, {logicalRule, dnsRuleLogical, dnsActions}},
    {S::inboundTun, {typeAndTag, inboundTun}},
    {S::inboundProxy, {typeAndTag, inboundProxy, listenFields}},
    {S::inboundDirect, {typeAndTag, inboundDirect, listenFields}},
    {S::tunPlatform, {tunPlatform}},
    {S::proxyUser, {proxyUser}},
    {S::outboundDirect, {typeAndTag, dialFields}},
    {S::outboundSelector, {typeAndTag, outboundSelector}},
    {S::outboundUrlTest, {typeAndTag, outboundUrlTest}},
    {S::outboundSocks, {typeAndTag, outboundSocks, serverFields, dialFields}},
    {S::outboundHttp, {typeAndTag, outboundHttp, serverFields, dialFields}},
    {S::outboundShadowsocks, {typeAndTag, outboundShadowsocks, serverFields, dialFields}},
    {S::outboundVmess, {typeAndTag, outboundVmess, tlsAndTransport, serverFields, dialFields}},
    {S::outboundTrojan, {typeAndTag, outboundTrojan, tlsAndTransport, serverFields, dialFields}},
    {S::outboundVless, {typeAndTag, outboundVless, tlsAndTransport, serverFields, dialFields}},
    {S::outboundHysteria, {typeAndTag, outboundHysteria, serverFields, dialFields}},
    {S::outboundHysteria2, {typeAndTag, outboundHysteria2, serverFields, dialFields}},
    {S::outboundTuic, {typeAndTag, outboundTuic, serverFields, dialFields}},
    {S::outboundShadowTls, {typeAndTag, outboundShadowTls, serverFields, dialFields}},
    {S::outboundAnyTls, {typeAndTag, outboundAnyTls, serverFields, dialFields}},
    {S::outboundWireGuard, {typeAndTag, outboundWireGuard, serverFields, dialFields}},
    {S::wireGuardPeerLegacy, {wireGuardPeerLegacy}},
    {S::hysteria2Obfs, {hysteria2Obfs}},
    {S::udpOverTcp, {udpOverTcp}},
    {S::endpointWireGuard, {typeAndTag, endpointWireGuard, dialFields}},
    {S::wireGuardPeer, {wireGuardPeer}},
    {S::tls, {tls}},
    {S::tlsEch, {tlsEch}},
    {S::tlsUtls, {tlsUtls}},
    {S::tlsReality, {tlsReality}},
    {S::transportHttp, {transportHttp}},
    {S::transportWebSocket, {transportWebSocket}},
    {S::transportQuic, {transportQuic}},
    {S::transportGrpc, {transportGrpc}},
    {S::transportHttpUpgrade, {transportHttpUpgrade}},
    {S::multiplex, {multiplex}},
    {S::brutal, {brutal}},
    {S::route, {routeMembers}},
    {S::routeRuleDefault, {ruleItems, connectionRuleItems, routeActions}},
    {S::routeRuleLogical, {logicalRule, routeRuleLogical, routeActions}},
    {S::ruleSetInline, {typeAndTag, ruleSetInline}},
    {S::ruleSetLocal, {typeAndTag, ruleSetLocal}},
    {S::ruleSetRemote, {typeAndTag, ruleSetRemote}},
    {S::headlessRuleDefault, {ruleItems, headlessRuleDefault}},
    {S::headlessRuleLogical, {logicalRule, headlessRuleLogical}},
};

// The shape each "type" chooses in a family; "" is a member without "type".
struct Variant {
    Shape family;
    std::string_view type;
    Shape shape;
};

constexpr Variant variants[] = {
    {S::dnsServer, "", S::dnsServerLegacy},
    {S::dnsServer, "local", S::dnsServerLocal},
    {S::dnsServer, "hosts", S::dnsServerHosts},
    {S::dnsServer, "tcp", S::dnsServerPlain},
    {S::dnsServer, "udp", S::dnsServerPlain},
    {S::dnsServer, "tls", S::dnsServerTls},
    {S::dnsServer, "quic", S::dnsServerTls},
    {S::dnsServer, "https", S::dnsServerHttps},
    {S::dnsServer, "h3", S::dnsServerHttps},
    {S::dnsServer, "dhcp", S::dnsServerDhcp},
    {S::dnsServer, "fakeip", S::dnsServerFakeIp},
    {S::dnsRule, "", S::dnsRuleDefault},
    {S::dnsRule, "default", S::dnsRuleDefault},
    {S::dnsRule, "logical", S::dnsRuleLogical},
    {S::inbound, "tun", S::inboundTun},
    {S::inbound, "mixed", S::inboundProxy},
    {S::inbound, "socks", S::inboundProxy},
    {S::inbound, "http", S::inboundProxy},
    {S::inbound, "direct", S::inboundDirect},
    {S::outbound, "direct", S::outboundDirect},
    {S::outbound, "selector", S::outboundSelector},
    {S::outbound, "urltest", S::outboundUrlTest},
    {S::outbound, "socks", S::outboundSocks},
    {S::outbound, "http", S::outboundHttp},
    {S::outbound, "shadowsocks", S::outboundShadowsocks},
    {S::outbound, "vmess", S::outboundVmess},
    {S::outbound, "trojan", S::outboundTrojan},
    {S::outbound, "vless", S::outboundVless},
    {S::outbound, "hysteria", S::outboundHysteria},
    {S::outbound, "hysteria2", S::outboundHysteria2},
    {S::outbound, "tuic", S::outboundTuic},
    {S::outbound, "shadowtls", S::outboundShadowTls},
    {S::outbound, "anytls", S::outboundAnyTls},
    {S::outbound, "wireguard", S::outboundWireGuard},
    {S::endpoint, "wireguard", S::endpointWireGuard},
    {S::transport, "http", S::transportHttp},
    {S::transport, "ws", S::transportWebSocket},
    {S::transport, "quic", S::transportQuic},
    {S::transport, "grpc", S::transportGrpc},
    {S::transport, "httpupgrade", S::transportHttpUpgrade},
    {S::routeRule, "", S::routeRuleDefault},
    {S::routeRule, "default", S::routeRuleDefault},
    {S::routeRule, "logical", S::routeRuleLogical},
    {S::ruleSet, "inline", S::ruleSetInline},
    {S::ruleSet, "local", S::ruleSetLocal},
    {S::ruleSet, "remote", S::ruleSetRemote},
    {S::headlessRule, "", S::headlessRuleDefault},
    {S::headlessRule, "default", S::headlessRuleDefault},
    {S::headlessRule, "logical", S::headlessRuleLogical},
};

// The plugins the core builds in, and their options that act on traffic
// only ("cert" is a file the plugin reads; "certRaw" is the certificate
// itself).
struct PluginOption {
    std::string_view plugin;
    std::string_view option;
};

constexpr PluginOption pluginOptions[] = {
    {"obfs-local", "obfs"},   {"obfs-local", "obfs-host"}, {"v2ray-plugin", "mode"}, {"v2ray-plugin", "host"},
    {"v2ray-plugin", "path"}, {"v2ray-plugin", "tls"},     {"v2ray-plugin", "mux"},  {"v2ray-plugin", "certRaw"},
};

QString stray(const QString &where, std::string_view name)
{
    const QString step = QString::fromUtf8(name.data(), qsizetype(name.size()));
    return where.isEmpty() ? step : where + u'/' + step;
}

QString outsideSchema(const OrderedJson &value, Shape shape, const QString &where, int depth);

// The first member below `value`, a member of kind `member`, outside the schema.
QString outsideSchemaBelow(const OrderedJson &value, const Member &member, const QString &where, int depth)
{
    switch (member.kind) {
    case K::object:
    case K::resolver:
    case K::flagOrObject:
        return value.is_object() ? outsideSchema(value, member.shape, where, depth + 1) : QString();
    case K::list:
    case K::rules:
        if (!value.is_array())
            return where;
        for (const OrderedJson &entry : value) {
            if (QString found = outsideSchema(entry, member.shape, where, depth + 1); !found.isEmpty())
                return found;
        }
        return {};
    case K::refused:
        return where;
    default:
        return {};
    }
}

QString outsideSchema(const OrderedJson &value, Shape shape, const QString &where, int depth)
{
    if (depth > kMaxSchemaDepth)
        return where;
    if (!value.is_object())
        return where;
    const Shape resolved = resolveShape(shape, value);
    if (resolved == S::none)
        return where;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const QString at = stray(where, it.key());
        const Member *member = findMember(resolved, it.key());
        if (!member)
            return at;
        if (QString found = outsideSchemaBelow(it.value(), *member, at, depth); !found.isEmpty())
            return found;
    }
    return {};
}

} // namespace

bool isFamily(Shape shape)
{
    for (const Variant &variant : variants) {
        if (variant.family == shape)
            return true;
    }
    return false;
}

Shape resolveShape(Shape shape, const OrderedJson &object)
{
    if (!isFamily(shape))
        return shape;
    std::string type;
    if (object.is_object()) {
        const auto found = object.find("type");
        if (found != object.end() && found->is_string())
            type = found->get<std::string>();
    }
    for (const Variant &variant : variants) {
        if (variant.family == shape && variant.type == type)
            return variant.shape;
    }
    return S::none;
}

const Member *findMember(Shape shape, std::string_view name)
{
    for (const ShapeMembers &entry : shapes) {
        if (entry.shape != shape)
            continue;
        for (const Group group : entry.groups) {
            for (const Member &member : group) {
                if (member.name == name)
                    return &member;
            }
        }
        return nullptr;
    }
    return nullptr;
}

bool isBuiltInPlugin(std::string_view plugin)
{
    for (const PluginOption &known : pluginOptions) {
        if (known.plugin == plugin)
            return true;
    }
    return false;
}

bool isPluginOption(std::string_view plugin, std::string_view option)
{
    for (const PluginOption &known : pluginOptions) {
        if (known.plugin == plugin && known.option == option)
            return true;
    }
    return false;
}

QString firstMemberOutsideSchema(const OrderedJson &config)
{
    return outsideSchema(config, S::top, QString(), 0);
}

} // namespace norva::tunnelschema
