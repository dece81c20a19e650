#include "engine/start_request.h"

#include "backend/failures.h"
#include "backend/remote_config.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

#include <stdexcept>

namespace norva {

namespace {

// A tag or key for a removal note: at most 64 characters, anything but
// printable ASCII shown as "?", so that a tag cannot forge log lines.
QString printable(const std::string &text)
{
    QString shown = QString::fromStdString(text).left(64);
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            c = u'?';
    }
    return u'"' + shown + u'"';
}

QString tagOf(const OrderedJson &entry, std::size_t index)
{
    if (entry.is_object()) {
        const auto tag = entry.find("tag");
        if (tag != entry.end() && tag->is_string())
            return printable(tag->get<std::string>());
    }
    return QStringLiteral("#%1").arg(index);
}

bool isLoopbackListener(const OrderedJson &inbound)
{
    const auto type = inbound.find("type");
    if (type != inbound.end() && type->is_string() && *type == "tun")
        return true; // the tunnel's own interface, nothing listens
    const auto listen = inbound.find("listen");
    if (listen == inbound.end() || !listen->is_string())
        return false; // no address: the core listens on all of them
    QHostAddress address;
    return address.setAddress(QString::fromStdString(listen->get<std::string>())) && address.isLoopback();
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name.size() > 160 || name.startsWith(u'.'))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
                           || u == '_' || u == '-';
        if (!plain)
            return false;
    }
    return true;
}

// A regular file (not a link) directly inside `folder`, named plainly and
// spelt without "." or ".." steps.
bool isFileInFolder(const QString &path, const QString &folder)
{
    if (folder.isEmpty() || path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString spelt = QDir::fromNativeSeparators(path);
    if (QDir::cleanPath(spelt) != spelt)
        return false;
    const QFileInfo info(spelt);
    const QString parent = info.path();
    const QString expected = QDir::cleanPath(QDir::fromNativeSeparators(folder));
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (parent.compare(expected, cs) != 0 || !isPlainFileName(info.fileName()))
        return false;
    return info.isFile() && !info.isSymLink();
}

bool isHttpsUrl(const OrderedJson &entry)
{
    const auto url = entry.find("url");
    if (url == entry.end() || !url->is_string())
        return false;
    const QUrl parsed(QString::fromStdString(url->get<std::string>()), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

// Why a route.rule_set entry cannot be trusted; empty when it can.
QString ruleSetDistrust(const OrderedJson &entry, const TunnelConfigTrust &trust)
{
    if (!entry.is_object())
        return QStringLiteral("not an object");
    const auto type = entry.find("type");
    const std::string kind = type != entry.end() && type->is_string() ? type->get<std::string>() : std::string();
    if (kind == "inline")
        return {};
    if (kind == "remote")
        return isHttpsUrl(entry) ? QString() : QStringLiteral("remote URL is not https");
    if (kind == "local") {
        const auto path = entry.find("path");
        const bool trusted = path != entry.end() && path->is_string()
                             && isFileInFolder(QString::fromStdString(path->get<std::string>()), trust.ruleSetFolder);
        return trusted ? QString() : QStringLiteral("local path is not a file in the rule-set folder");
    }
    return QStringLiteral("unknown type");
}

bool refersToAny(const OrderedJson &rule, const std::set<std::string> &tags)
{
    if (!rule.is_object())
        return false;
    if (const auto sets = rule.find("rule_set"); sets != rule.end()) {
        if (sets->is_string() && tags.contains(sets->get<std::string>()))
            return true;
        if (sets->is_array()) {
            for (const OrderedJson &tag : *sets)
                if (tag.is_string() && tags.contains(tag.get<std::string>()))
                    return true;
        }
    }
    if (const auto nested = rule.find("rules"); nested != rule.end() && nested->is_array()) {
        for (const OrderedJson &inner : *nested)
            if (refersToAny(inner, tags))
                return true;
    }
    return false;
}

// Takes the removed rule-set tags out of a rule. False when the rule must go
// as a whole: it named only removed rule-sets (without them it would match
// everything), or a rule nested in it refers to one.
bool withoutRemovedRuleSets(OrderedJson &rule, const std::set<std::string> &tags)
{
    if (!refersToAny(rule, tags))
        return true;
    if (const auto nested = rule.find("rules"); nested != rule.end() && nested->is_array()) {
        for (const OrderedJson &inner : *nested)
            if (refersToAny(inner, tags))
                return false;
    }
    const auto sets = rule.find("rule_set");
    if (!sets->is_array())
        return false;
    OrderedJson kept = OrderedJson::array();
    for (const OrderedJson &tag : *sets)
        if (!tag.is_string() || !tags.contains(tag.get<std::string>()))
            kept.push_back(tag);
    if (kept.empty())
        return false;
    *sets = std::move(kept);
    return true;
}

void dropRulesReferring(OrderedJson &section, const char *sectionName, const std::set<std::string> &tags,
                        QStringList *removed)
{
    if (!section.is_object())
        return;
    const auto rules = section.find("rules");
    if (rules == section.end() || !rules->is_array())
        return;
    OrderedJson kept = OrderedJson::array();
    std::size_t index = 0;
    for (OrderedJson rule : *rules) {
        const bool changed = refersToAny(rule, tags);
        if (withoutRemovedRuleSets(rule, tags))
            kept.push_back(std::move(rule));
        if (changed && removed) {
            removed->append(QStringLiteral("%1.rules #%2 (refers to a removed rule-set)")
                                .arg(QLatin1String(sectionName))
                                .arg(index));
        }
        ++index;
    }
    *rules = std::move(kept);
}

// The safe form: what a privileged service must not be told by a document
// that nothing authenticates.
void makeSafe(OrderedJson &config, const TunnelConfigTrust &trust, QStringList *removed)
{
    auto note = [removed](const QString &what) {
        if (removed)
            removed->append(what);
    };

    if (auto log = config.find("log"); log != config.end() && log->is_object() && log->contains("output")) {
        log->erase("output");
        note(QStringLiteral("log.output"));
    }
    if (config.contains("experimental")) {
        config.erase("experimental");
        note(QStringLiteral("experimental"));
    }

    if (auto inbounds = config.find("inbounds"); inbounds != config.end() && inbounds->is_array()) {
        OrderedJson kept = OrderedJson::array();
        std::size_t index = 0;
        for (const OrderedJson &inbound : *inbounds) {
            if (inbound.is_object() && isLoopbackListener(inbound))
                kept.push_back(inbound);
            else
                note(QStringLiteral("inbound %1 (listens beyond loopback)").arg(tagOf(inbound, index)));
            ++index;
        }
        *inbounds = std::move(kept);
    }

    std::set<std::string> removedTags;
    if (auto route = config.find("route"); route != config.end() && route->is_object()) {
        if (auto sets = route->find("rule_set"); sets != route->end() && sets->is_array()) {
            OrderedJson kept = OrderedJson::array();
            std::size_t index = 0;
            for (const OrderedJson &entry : *sets) {
                const QString distrust = ruleSetDistrust(entry, trust);
                if (distrust.isEmpty()) {
                    kept.push_back(entry);
                } else {
                    note(QStringLiteral("route.rule_set %1 (%2)").arg(tagOf(entry, index), distrust));
                    if (entry.is_object()) {
                        if (const auto tag = entry.find("tag"); tag != entry.end() && tag->is_string())
                            removedTags.insert(tag->get<std::string>());
                    }
                }
                ++index;
            }
            *sets = std::move(kept);
        }
    }
    if (removedTags.empty())
        return;

    if (auto route = config.find("route"); route != config.end())
        dropRulesReferring(*route, "route", removedTags, removed);
    if (auto dns = config.find("dns"); dns != config.end())
        dropRulesReferring(*dns, "dns", removedTags, removed);
    // The tun inbound may name rule-sets for the addresses it routes.
    if (auto inbounds = config.find("inbounds"); inbounds != config.end() && inbounds->is_array()) {
        std::size_t index = 0;
        for (OrderedJson &inbound : *inbounds) {
            const QString tag = tagOf(inbound, index++);
            for (const char *key : {"route_address_set", "route_exclude_address_set"}) {
                const auto list = inbound.find(key);
                if (list == inbound.end() || !refersToAny(OrderedJson{{"rule_set", *list}}, removedTags))
                    continue;
                OrderedJson kept = OrderedJson::array();
                if (list->is_array()) {
                    for (const OrderedJson &tag : *list)
                        if (!tag.is_string() || !removedTags.contains(tag.get<std::string>()))
                            kept.push_back(tag);
                }
                if (kept.empty())
                    inbound.erase(key);
                else
                    *list = std::move(kept);
                note(QStringLiteral("inbound %1 %2 (refers to a removed rule-set)").arg(tag, QLatin1String(key)));
            }
        }
    }
}

} // namespace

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

    std::set<std::string> dropped;
    if (auto outbounds = config.find("outbounds"); outbounds != config.end() && outbounds->is_array()) {
        OrderedJson kept = OrderedJson::array();
        for (const OrderedJson &entry : *outbounds) {
            if (!entry.is_object())
                continue;
            const auto type = entry.find("type");
            const bool droppedType = type != entry.end() && type->is_string()
                                     && (*type == "block" || *type == "dns");
            if (!droppedType) {
                kept.push_back(entry);
                continue;
            }
            const auto tag = entry.find("tag");
            if (tag != entry.end() && tag->is_string())
                dropped.insert(type->get<std::string>() + ":" + tag->get<std::string>());
        }
        *outbounds = std::move(kept);
    }

    if (auto route = config.find("route"); route != config.end() && route->is_object()) {
        if (auto rules = route->find("rules"); rules != route->end() && rules->is_array()) {
            OrderedJson rewritten = OrderedJson::array();
            for (const OrderedJson &rule : *rules)
                rewritten.push_back(rule.is_object() ? rewriteRouteRule(rule, dropped) : rule);
            *rules = std::move(rewritten);
        }
    }

    if (setLogLevel) {
        OrderedJson log = OrderedJson::object();
        if (auto found = config.find("log"); found != config.end() && found->is_object())
            log = *found;
        log["level"] = "warning";
        config["log"] = std::move(log);
    }
    makeSafe(config, trust, removed);
    return config;
}

QString prepareTunnelConfiguration(const OrderedJson &payload, bool setLogLevel, const TunnelConfigTrust &trust,
                                   QStringList *removed)
{
    const OrderedJson config = editTunnelConfiguration(payload, setLogLevel, trust, removed);
    return QString::fromStdString(config.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

RoutedDomains bypassAndProxyDomains(const RemoteConfig &config, const QString &mode)
{
    RoutedDomains domains;
    if (!config.apiHost.isEmpty())
        domains.directDomains.append(config.apiHost);
    const QUrl url(config.ipServiceUrl, QUrl::StrictMode);
    if (!config.ipServiceUrl.isEmpty() && !url.isValid())
        throw std::runtime_error("IP lookup URL cannot be parsed: " + url.errorString().toStdString());
    const QString host = url.host();
    if (mode != QLatin1String("include") && !host.isEmpty())
        domains.proxyDomains.append(host);
    return domains;
}

const Provider<TunnelOptionsReader> tunnelOptionsProvider("tunnelOptionsProvider",
                                                          Provider<TunnelOptionsReader>::mustBeOverridden());

const Provider<StartRequestBuilder> startRequestBuilderProvider(
    "startRequestBuilderProvider", [](Ref ref) -> StartRequestBuilder {
        ProviderContainer *container = &ref.container();
        return [container]() { return buildStartRequest(*container); };
    });

} // namespace norva
