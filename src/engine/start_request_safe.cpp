// The safe form of the tunnel configuration: what the privileged service is
// given is built from allow-lists, never by taking out what is known to be bad.

#include "engine/start_request.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

#include <array>
#include <string_view>

namespace norva {

namespace {

// Between the steps of a member's path in a removal note. Not a dot: the
// redactor would take "log.output" for a host name and mask it.
const QString &stepMark()
{
    static const QString mark = QStringLiteral(" \u203A ");
    return mark;
}

// Each removal, as a short text for the log (never a value).
class Removals {
public:
    explicit Removals(QStringList *out) : m_out(out) {}
    void add(const QString &what)
    {
        ++m_count;
        if (m_out)
            m_out->append(what);
    }
    int count() const { return m_count; }

private:
    QStringList *m_out;
    int m_count = 0;
};

// A tag or a name from the document for a note: at most 64 characters,
// anything but printable ASCII shown as "?", so that it cannot forge log lines.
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

// "<what> (<why>)": one removal note.
QString because(const QString &what, const QString &why)
{
    return what + QStringLiteral(" (") + why + u')';
}

QString step(const QString &where, const QString &what)
{
    return where.isEmpty() ? what : where + stepMark() + what;
}

std::string stringMember(const OrderedJson &object, const char *name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Lower-case ASCII letters, digits and "_": the only spelling the core reads
// as the member it means. (It matches names without regard to case, folding
// some characters outside ASCII too.)
bool isPlainName(const std::string &name)
{
    if (name.empty())
        return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

QString nameOf(const std::string &name)
{
    return isPlainName(name) ? QString::fromStdString(name) : printable(name);
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A member that names a file, a folder or a program, or makes the core keep
// files of its own. "path" is judged by where it stands (PathMember).
bool namesFile(const std::string &name)
{
    static constexpr std::array<std::string_view, 5> names = {"executable_path", "extra_args", "torrc", "acme",
                                                              "certificate"};
    for (const std::string_view known : names) {
        if (name == known)
            return true;
    }
    return endsWith(name, "_path") || endsWith(name, "_directory");
}

// Maps whose member names are data (HTTP header names, host names), not
// members the core reads: their names keep their case.
bool isDataMap(const std::string &name)
{
    return name == "headers" || name == "predefined";
}

// Where a "path" member names something harmless: a transport's HTTP
// request path, and the file of a local rule-set once it was vetted (the
// route's rule-sets).
enum class PathMember { refused, kept, route, localRuleSets };

void keepHarmless(OrderedJson &value, const QString &where, Removals &removals, PathMember path = PathMember::refused);

// A rule that lost a member would match more than it says: it goes whole.
void keepHarmlessRules(OrderedJson &rules, const QString &where, Removals &removals)
{
    OrderedJson kept = OrderedJson::array();
    std::size_t index = 0;
    for (OrderedJson &rule : rules) {
        Removals inner(nullptr);
        keepHarmless(rule, QString(), inner);
        if (inner.count() == 0)
            kept.push_back(std::move(rule));
        else
            removals.add(QStringLiteral("%1 #%2 (holds a refused member)").arg(where).arg(index));
        ++index;
    }
    rules = std::move(kept);
}

// Everywhere in what is kept: members the core would read under another
// spelling, and members that name files, folders or programs, go.
void keepHarmless(OrderedJson &value, const QString &where, Removals &removals, PathMember path)
{
    if (value.is_array()) {
        std::size_t index = 0;
        for (OrderedJson &element : value) {
            const bool localRuleSet = path == PathMember::localRuleSets && element.is_object()
                                      && stringMember(element, "type") == "local";
            keepHarmless(element, where + u' ' + tagOf(element, index), removals,
                         localRuleSet ? PathMember::kept : PathMember::refused);
            ++index;
        }
        return;
    }
    if (!value.is_object())
        return;
    OrderedJson kept = OrderedJson::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string &name = it.key();
        OrderedJson &member = it.value();
        const QString at = step(where, nameOf(name));
        if (!isPlainName(name)) {
            removals.add(at + QStringLiteral(" (not a plain lower-case name)"));
            continue;
        }
        if (namesFile(name) || (name == "path" && path != PathMember::kept)) {
            removals.add(at + QStringLiteral(" (names a file or program)"));
            continue;
        }
        // Older cores download these into their working folder.
        if (path == PathMember::route && (name == "geoip" || name == "geosite")) {
            removals.add(at + QStringLiteral(" (downloads a database file)"));
            continue;
        }
        if (isDataMap(name) && member.is_object()) {
            for (auto entry = member.begin(); entry != member.end(); ++entry)
                keepHarmless(entry.value(), step(at, printable(entry.key())), removals);
        } else if (name == "rules" && member.is_array()) {
            keepHarmlessRules(member, at, removals);
        } else if (name == "transport") {
            keepHarmless(member, at, removals, PathMember::kept);
        } else if (name == "rule_set" && path == PathMember::route) {
            keepHarmless(member, at, removals, PathMember::localRuleSets);
        } else {
            keepHarmless(member, at, removals);
        }
        kept[name] = std::move(member);
    }
    value = std::move(kept);
}

// Keeps the members of `object` that `allowed` names, in their order.
template<std::size_t N>
void keepMembers(OrderedJson &object, const std::array<std::string_view, N> &allowed, const QString &where,
                 Removals &removals)
{
    OrderedJson kept = OrderedJson::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const std::string_view name : allowed)
            known = known || it.key() == name;
        if (known)
            kept[it.key()] = std::move(it.value());
        else
            removals.add(step(where, nameOf(it.key())) + QStringLiteral(" (not allowed)"));
    }
    object = std::move(kept);
}

// ------------------------------------------------------------------ inbounds

// A loopback address written as the core and the client both read it.
bool isPlainLoopback(const OrderedJson &listen)
{
    if (!listen.is_string())
        return false;
    const QString text = QString::fromStdString(listen.get<std::string>());
    const QHostAddress address(text);
    return !address.isNull() && address.isLoopback() && address.toString() == text;
}

// Why an inbound may not be given to the service; empty when it may: the
// tun inbound, and local proxies listening on a loopback address without tls.
QString inboundDistrust(const OrderedJson &inbound)
{
    if (!inbound.is_object())
        return QStringLiteral("not an object");
    const std::string type = stringMember(inbound, "type");
    const auto listen = inbound.find("listen");
    if (inbound.contains("tls"))
        return QStringLiteral("serves tls");
    if (type != "tun") {
        static constexpr std::array<std::string_view, 4> listeners = {"mixed", "socks", "http", "direct"};
        if (std::find(listeners.begin(), listeners.end(), type) == listeners.end())
            return type.empty() ? QStringLiteral("no type")
                                : QStringLiteral("type %1 not allowed").arg(printable(type));
        if (listen == inbound.end())
            return QStringLiteral("listens beyond loopback"); // no address: all of them
    }
    if (listen != inbound.end() && !isPlainLoopback(*listen))
        return QStringLiteral("listens beyond loopback");
    return {};
}

// ----------------------------------------------------------------- rule-sets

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
    const std::string kind = stringMember(entry, "type");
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

// Keeps the route's rule-sets that can be trusted; the tags of the others go
// into `removedTags`.
void vetRuleSets(OrderedJson &sets, const TunnelConfigTrust &trust, std::set<std::string> &removedTags,
                 Removals &removals)
{
    OrderedJson kept = OrderedJson::array();
    std::size_t index = 0;
    for (OrderedJson &entry : sets) {
        const QString distrust = ruleSetDistrust(entry, trust);
        if (distrust.isEmpty()) {
            kept.push_back(std::move(entry));
        } else {
            removals.add(
                because(step(QStringLiteral("route"), QStringLiteral("rule_set ") + tagOf(entry, index)), distrust));
            if (const std::string tag = entry.is_object() ? stringMember(entry, "tag") : std::string(); !tag.empty())
                removedTags.insert(tag);
        }
        ++index;
    }
    sets = std::move(kept);
}

// ---------------------------------------------------------------- references

// Whether `list` (one tag or a list of tags) names one of `tags`.
bool namesAny(const OrderedJson &list, const std::set<std::string> &tags)
{
    if (list.is_string())
        return tags.contains(list.get<std::string>());
    if (list.is_array()) {
        for (const OrderedJson &tag : list)
            if (tag.is_string() && tags.contains(tag.get<std::string>()))
                return true;
    }
    return false;
}

// The list without `tags`; empty when it was one of them.
OrderedJson without(const OrderedJson &list, const std::set<std::string> &tags)
{
    OrderedJson kept = OrderedJson::array();
    if (list.is_array()) {
        for (const OrderedJson &tag : list)
            if (!tag.is_string() || !tags.contains(tag.get<std::string>()))
                kept.push_back(tag);
    }
    return kept;
}

bool refersToAny(const OrderedJson &rule, const char *key, const std::set<std::string> &tags)
{
    if (!rule.is_object())
        return false;
    if (const auto named = rule.find(key); named != rule.end() && namesAny(*named, tags))
        return true;
    if (const auto nested = rule.find("rules"); nested != rule.end() && nested->is_array()) {
        for (const OrderedJson &inner : *nested)
            if (refersToAny(inner, key, tags))
                return true;
    }
    return false;
}

// Takes the removed tags out of a rule's `key`. False when the rule must go
// as a whole: it named only removed tags (without them it would match
// everything, or route to nowhere), or a rule nested in it refers to one.
bool withoutRemovedTags(OrderedJson &rule, const char *key, const std::set<std::string> &tags)
{
    if (!refersToAny(rule, key, tags))
        return true;
    if (const auto nested = rule.find("rules"); nested != rule.end() && nested->is_array()) {
        for (const OrderedJson &inner : *nested)
            if (refersToAny(inner, key, tags))
                return false;
    }
    OrderedJson &named = rule[key];
    OrderedJson kept = without(named, tags);
    if (kept.empty())
        return false;
    named = std::move(kept);
    return true;
}

void dropRulesReferring(OrderedJson &section, const QString &where, const char *key, const std::set<std::string> &tags,
                        const QString &why, Removals &removals)
{
    if (!section.is_object())
        return;
    const auto rules = section.find("rules");
    if (rules == section.end() || !rules->is_array())
        return;
    OrderedJson kept = OrderedJson::array();
    std::size_t index = 0;
    for (OrderedJson rule : *rules) {
        const bool changed = refersToAny(rule, key, tags);
        if (withoutRemovedTags(rule, key, tags))
            kept.push_back(std::move(rule));
        if (changed)
            removals.add(because(step(where, QStringLiteral("rules #%1").arg(index)), why));
        ++index;
    }
    *rules = std::move(kept);
}

// Erases `key` from `object` when it names one of `tags`.
void dropReference(OrderedJson &object, const char *key, const std::set<std::string> &tags, const QString &where,
                   Removals &removals)
{
    if (!object.is_object())
        return;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string() || !tags.contains(found->get<std::string>()))
        return;
    object.erase(found);
    removals.add(step(where, QLatin1String(key)) + QStringLiteral(" (refers to a removed outbound)"));
}

OrderedJson *arrayMember(OrderedJson &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

OrderedJson *objectMember(OrderedJson &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

void dropRuleSetReferences(OrderedJson &config, const std::set<std::string> &tags, Removals &removals)
{
    if (tags.empty())
        return;
    const QString why = QStringLiteral("refers to a removed rule-set");
    if (OrderedJson *route = objectMember(config, "route"))
        dropRulesReferring(*route, QStringLiteral("route"), "rule_set", tags, why, removals);
    if (OrderedJson *dns = objectMember(config, "dns"))
        dropRulesReferring(*dns, QStringLiteral("dns"), "rule_set", tags, why, removals);
    // The tun inbound may name rule-sets for the addresses it routes.
    if (OrderedJson *inbounds = arrayMember(config, "inbounds")) {
        std::size_t index = 0;
        for (OrderedJson &inbound : *inbounds) {
            const QString tag = QStringLiteral("inbound ") + tagOf(inbound, index++);
            for (const char *key : {"route_address_set", "route_exclude_address_set"}) {
                const auto list = inbound.find(key);
                if (list == inbound.end() || !namesAny(*list, tags))
                    continue;
                OrderedJson kept = without(*list, tags);
                if (kept.empty())
                    inbound.erase(key);
                else
                    *list = std::move(kept);
                removals.add(because(step(tag, QLatin1String(key)), why));
            }
        }
    }
}

// Takes every reference to a removed outbound or endpoint out: the core
// refuses a configuration that names a tag it does not have.
void dropOutboundReferences(OrderedJson &config, std::set<std::string> tags, Removals &removals)
{
    if (tags.empty())
        return;
    const QString why = QStringLiteral("refers to a removed outbound");
    OrderedJson *outbounds = arrayMember(config, "outbounds");
    // Groups lose the removed members; a group left with none goes too, and
    // so on, until no group changes.
    for (bool again = outbounds != nullptr; again;) {
        again = false;
        OrderedJson kept = OrderedJson::array();
        std::size_t index = 0;
        for (OrderedJson &outbound : *outbounds) {
            const QString at = QStringLiteral("outbound ") + tagOf(outbound, index++);
            OrderedJson *members = arrayMember(outbound, "outbounds");
            if (members && namesAny(*members, tags)) {
                OrderedJson left = without(*members, tags);
                if (left.empty()) {
                    removals.add(at + QStringLiteral(" (refers only to removed outbounds)"));
                    if (const std::string tag = stringMember(outbound, "tag"); !tag.empty())
                        tags.insert(tag);
                    again = true;
                    continue;
                }
                *members = std::move(left);
                removals.add(because(step(at, QStringLiteral("outbounds")), why));
            }
            kept.push_back(std::move(outbound));
        }
        *outbounds = std::move(kept);
    }
    if (outbounds) {
        std::size_t index = 0;
        for (OrderedJson &outbound : *outbounds) {
            const QString at = QStringLiteral("outbound ") + tagOf(outbound, index++);
            dropReference(outbound, "default", tags, at, removals);
            dropReference(outbound, "detour", tags, at, removals);
        }
    }
    if (OrderedJson *endpoints = arrayMember(config, "endpoints")) {
        std::size_t index = 0;
        for (OrderedJson &endpoint : *endpoints)
            dropReference(endpoint, "detour", tags, QStringLiteral("endpoint ") + tagOf(endpoint, index++), removals);
    }
    OrderedJson *dns = objectMember(config, "dns");
    if (OrderedJson *servers = dns ? arrayMember(*dns, "servers") : nullptr) {
        std::size_t index = 0;
        for (OrderedJson &server : *servers)
            dropReference(server, "detour", tags,
                          step(QStringLiteral("dns"), QStringLiteral("servers ") + tagOf(server, index++)), removals);
    }
    OrderedJson *route = objectMember(config, "route");
    if (OrderedJson *sets = route ? arrayMember(*route, "rule_set") : nullptr) {
        std::size_t index = 0;
        for (OrderedJson &set : *sets)
            dropReference(set, "download_detour", tags,
                          step(QStringLiteral("route"), QStringLiteral("rule_set ") + tagOf(set, index++)), removals);
    }
    if (route) {
        dropReference(*route, "final", tags, QStringLiteral("route"), removals);
        dropRulesReferring(*route, QStringLiteral("route"), "outbound", tags, why, removals);
    }
    if (dns)
        dropRulesReferring(*dns, QStringLiteral("dns"), "outbound", tags, why, removals);
}

// ------------------------------------------------------------------ sections

// Keeps the entries of `section` (a list) that `distrust` finds nothing
// against, each made harmless; the tags of the others go into `removedTags`.
template<typename Distrust>
void keepEntries(OrderedJson &config, const char *section, const QString &noun, Distrust distrust,
                 std::set<std::string> *removedTags, Removals &removals)
{
    const auto found = config.find(section);
    if (found == config.end())
        return;
    if (!found->is_array()) {
        keepHarmless(*found, QString::fromLatin1(section), removals);
        return;
    }
    OrderedJson kept = OrderedJson::array();
    std::size_t index = 0;
    for (OrderedJson &entry : *found) {
        const QString at = noun + u' ' + tagOf(entry, index++);
        const QString reason = distrust(entry, at);
        if (reason.isEmpty()) {
            keepHarmless(entry, at, removals);
            kept.push_back(std::move(entry));
            continue;
        }
        removals.add(because(at, reason));
        if (const std::string tag = entry.is_object() ? stringMember(entry, "tag") : std::string();
            removedTags && !tag.empty())
            removedTags->insert(tag);
    }
    *found = std::move(kept);
}

QString outboundDistrust(const OrderedJson &outbound, const QString &)
{
    // "block" and "dns" were turned into rule actions before.
    static constexpr std::array<std::string_view, 17> types = {
        "direct", "block", "dns",      "selector",  "urltest", "socks",     "http",   "shadowsocks", "vmess",
        "trojan", "vless", "hysteria", "hysteria2", "tuic",    "shadowtls", "anytls", "wireguard"};
    if (!outbound.is_object())
        return QStringLiteral("not an object");
    const std::string type = stringMember(outbound, "type");
    if (type.empty())
        return QStringLiteral("no type");
    if (std::find(types.begin(), types.end(), type) == types.end())
        return QStringLiteral("type %1 not allowed").arg(printable(type));
    return {};
}

} // namespace

void keepHarmlessConfiguration(OrderedJson &config, const TunnelConfigTrust &trust, QStringList *removed)
{
    Removals removals(removed);
    if (!config.is_object())
        return;

    static constexpr std::array<std::string_view, 6> sections = {"log",       "dns",       "inbounds",
                                                                 "outbounds", "endpoints", "route"};
    keepMembers(config, sections, QString(), removals);

    if (const auto log = config.find("log"); log != config.end()) {
        static constexpr std::array<std::string_view, 3> members = {"level", "timestamp", "disabled"};
        if (log->is_object())
            keepMembers(*log, members, QStringLiteral("log"), removals);
        else
            keepHarmless(*log, QStringLiteral("log"), removals);
    }
    if (const auto dns = config.find("dns"); dns != config.end())
        keepHarmless(*dns, QStringLiteral("dns"), removals);

    keepEntries(
        config, "inbounds", QStringLiteral("inbound"),
        [](const OrderedJson &inbound, const QString &) { return inboundDistrust(inbound); }, nullptr, removals);
    std::set<std::string> removedOutbounds;
    keepEntries(config, "outbounds", QStringLiteral("outbound"), outboundDistrust, &removedOutbounds, removals);
    // A wireguard endpoint is a client link; its listening port goes.
    keepEntries(
        config, "endpoints", QStringLiteral("endpoint"),
        [&removals](OrderedJson &endpoint, const QString &at) -> QString {
            if (!endpoint.is_object())
                return QStringLiteral("not an object");
            const std::string type = stringMember(endpoint, "type");
            if (type != "wireguard")
                return type.empty() ? QStringLiteral("no type")
                                    : QStringLiteral("type %1 not allowed").arg(printable(type));
            if (endpoint.erase("listen_port") > 0)
                removals.add(step(at, QStringLiteral("listen_port")) + QStringLiteral(" (a listener)"));
            return {};
        },
        &removedOutbounds, removals);

    std::set<std::string> removedSets;
    if (const auto route = config.find("route"); route != config.end()) {
        if (OrderedJson *sets = arrayMember(*route, "rule_set"))
            vetRuleSets(*sets, trust, removedSets, removals);
        keepHarmless(*route, QStringLiteral("route"), removals, PathMember::route);
    }

    dropRuleSetReferences(config, removedSets, removals);
    dropOutboundReferences(config, std::move(removedOutbounds), removals);
}

} // namespace norva
