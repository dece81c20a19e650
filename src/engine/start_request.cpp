/*
 * Prepares what the tunnel core is started with. The backend's payload is reduced to its
 * "configuration" object, "block" and "dns" outbounds are replaced by rule actions, the log level
 * is set on request, and keepHarmlessConfiguration then filters the result before it becomes text.
 * Separately, the remote configuration yields the hosts to route directly or through the proxy.
 * The providers at the end supply the tunnel options and a function that builds a start request.
 */
#include "engine/start_request.h"

#include "backend/failures.h"
#include "backend/remote_config.h"

#include <QUrl>

#include <stdexcept>

namespace norva {

// Turns a rule that points at a dropped outbound into one with an action. With "block:ads" in
// dropped, {"domain":"x","outbound":"ads"} becomes {"domain":"x","action":"reject"}. Other rules
// come back unchanged, and "block" wins when a tag was dropped under both types.
OrderedJson rewriteRouteRule(const OrderedJson &rule, const std::set<std::string> &dropped)
{
    const auto outbound = rule.find("outbound");
    if (outbound == rule.end() || !outbound->is_string())
        return rule;
    const std::string tag = outbound->get<std::string>();
    std::string action;
    if (dropped.contains("block:" + tag))
        action = "reject";
    else if (dropped.contains("dns:" + tag))
        action = "hijack-dns";
    else
        return rule;
    OrderedJson rewritten = rule;
    rewritten.erase("outbound");
    rewritten["action"] = action;
    return rewritten;
}

OrderedJson editTunnelConfiguration(const OrderedJson &payload, bool setLogLevel, const TunnelConfigTrust &trust,
                                    QStringList *removed)
{
    OrderedJson config = OrderedJson::object();
    if (payload.is_object()) {
        const auto found = payload.find("configuration");
        if (found != payload.end() && found->is_object())
            config = *found;
    }

    // A dropped outbound keeps its place (a discarded value) until the safe
    // form, so that its notes number the outbounds as they were received.
    std::set<std::string> dropped;
    // Has to run before the route rules, which need the full set of dropped tags. An outbound
    // without a text tag is dropped too, but leaves no entry for a rule to match.
    if (auto outbounds = config.find("outbounds"); outbounds != config.end() && outbounds->is_array()) {
        for (OrderedJson &entry : *outbounds) {
            if (!entry.is_object())
                continue;
            const auto type = entry.find("type");
            if (type == entry.end() || !type->is_string() || (*type != "block" && *type != "dns"))
                continue;
            const auto tag = entry.find("tag");
            if (tag != entry.end() && tag->is_string())
                dropped.insert(type->get<std::string>() + ":" + tag->get<std::string>());
            // Must come after the tag is recorded: type and tag point into entry, and this
            // assignment destroys what they refer to.
            entry = OrderedJson(OrderedJson::value_t::discarded);
        }
    }

    if (auto route = config.find("route"); route != config.end() && route->is_object()) {
        if (auto rules = route->find("rules"); rules != route->end() && rules->is_array()) {
            OrderedJson rewritten = OrderedJson::array();
            for (const OrderedJson &rule : *rules)
                rewritten.push_back(rule.is_object() ? rewriteRouteRule(rule, dropped) : rule);
            *rules = std::move(rewritten);
        }
    }

    // Other members of an existing "log" object are kept; a "log" of another type is replaced by
    // one holding just the level.
    if (setLogLevel) {
        OrderedJson log = OrderedJson::object();
        if (auto found = config.find("log"); found != config.end() && found->is_object())
            log = *found;
        log["level"] = "warning";
        config["log"] = std::move(log);
    }
    // Runs last, so it judges the rewritten rules and the new log level, not the received ones.
    keepHarmlessConfiguration(config, trust, removed);
    return config;
}

QString prepareTunnelConfiguration(const OrderedJson &payload, bool setLogLevel, const TunnelConfigTrust &trust,
                                   QStringList *removed)
{
    const OrderedJson config = editTunnelConfiguration(payload, setLogLevel, trust, removed);
    // Compact output. The replace handler substitutes invalid UTF-8, where the default one would
    // throw.
    return QString::fromStdString(config.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

namespace {

// The host of an authority written "host", "host:port", "[v6]" or
// "[v6]:port"; a bare IPv6 literal (more than one ':') is a host already.
QString hostOfAuthority(const QString &authority)
{
    // "[v6]:443" has its bracket closed at index 3, so two characters from index 1 give "v6".
    // Without a closing bracket the text is returned as it came.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        return close > 0 ? authority.mid(1, close - 1) : authority;
    }
    if (authority.count(u':') == 1)
        return authority.left(authority.indexOf(u':'));
    return authority;
}

} // namespace

RoutedDomains bypassAndProxyDomains(const RemoteConfig &config, const QString &mode)
{
    RoutedDomains domains;
    // A domain rule matches a host, never "host:port".
    if (const QString apiHost = hostOfAuthority(config.apiHost); !apiHost.isEmpty())
        domains.directDomains.append(apiHost);
    const QUrl url(config.ipServiceUrl, QUrl::StrictMode);
    // Checked before the mode, so a malformed URL throws in "include" mode as well. An empty URL
    // is accepted and adds no proxy domain.
    if (!config.ipServiceUrl.isEmpty() && !url.isValid())
        throw std::runtime_error("IP lookup URL cannot be parsed: " + url.errorString().toStdString());
    const QString host = url.host();
    if (mode != QLatin1String("include") && !host.isEmpty())
        domains.proxyDomains.append(host);
    return domains;
}

const Provider<TunnelOptionsReader> tunnelOptionsProvider("tunnelOptionsProvider",
                                                          Provider<TunnelOptionsReader>::mustBeOverridden());

const Provider<StartRequestBuilder>
    startRequestBuilderProvider("startRequestBuilderProvider", [](Ref ref) -> StartRequestBuilder {
        // The returned function keeps a plain pointer, so it must not be called after the
        // container is gone. The request is built anew on each call.
        ProviderContainer *container = &ref.container();
        return [container]() { return buildStartRequest(*container); };
    });

} // namespace norva
