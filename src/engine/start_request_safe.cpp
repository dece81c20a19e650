// The safe form of the tunnel configuration: what the privileged service is
// given is built from allow-lists, never by taking out what is known to be bad.

#include "engine/start_request.h"

#include "engine/tunnel_config_schema.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

#include <filesystem>
#include <string_view>
#include <system_error>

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

// "no type" or "type ... not allowed".
QString typeRefusal(const OrderedJson &entry)
{
    const std::string type = stringMember(entry, "type");
    return type.empty() ? QStringLiteral("no type") : QStringLiteral("type %1 not allowed").arg(printable(type));
}

// Why an inbound may not be given to the service; empty when it may: the
// tun inbound, and local proxies listening on a loopback address without tls.
QString inboundDistrust(const OrderedJson &inbound)
{
    if (!inbound.is_object())
        return QStringLiteral("not an object");
    if (inbound.contains("tls"))
        return QStringLiteral("serves tls");
    const tunnelschema::Shape shape = tunnelschema::resolveShape(tunnelschema::Shape::inbound, inbound);
    if (shape == tunnelschema::Shape::none)
        return typeRefusal(inbound);
    const auto listen = inbound.find("listen");
    if (shape != tunnelschema::Shape::inboundTun && listen == inbound.end())
        return QStringLiteral("listens beyond loopback"); // no address: all of them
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
// spelt without "." or ".." steps, with no other name (a hard link from
// outside the folder would pass the rest).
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
    if (!info.isFile() || info.isSymLink())
        return false;
    std::error_code error;
    const auto links = std::filesystem::hard_link_count(std::filesystem::path(spelt.toStdU16String()), error);
    return !error && links == 1;
}

bool isHttpsUrl(const OrderedJson &url)
{
    if (!url.is_string())
        return false;
    const QUrl parsed(QString::fromStdString(url.get<std::string>()), QUrl::StrictMode);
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
        return isHttpsUrl(entry.value("url", OrderedJson())) ? QString() : QStringLiteral("remote URL is not https");
    if (kind == "local") {
        const auto path = entry.find("path");
        const bool trusted = path != entry.end() && path->is_string()
                             && isFileInFolder(QString::fromStdString(path->get<std::string>()), trust.ruleSetFolder);
        return trusted ? QString() : QStringLiteral("local path is not a file in the rule-set folder");
    }
    return QStringLiteral("unknown type");
}

// A list entry that went. It keeps its place until the end of the edit, so
// that every note numbers entries as they stood in the document received.
OrderedJson removedEntry()
{
    return OrderedJson(OrderedJson::value_t::discarded);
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
    std::size_t index = 0;
    for (OrderedJson &rule : *rules) {
        const std::size_t at = index++;
        if (!refersToAny(rule, key, tags))
            continue;
        if (!withoutRemovedTags(rule, key, tags))
            rule = removedEntry();
        removals.add(because(step(where, QStringLiteral("rules #%1").arg(at)), why));
    }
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
        std::size_t index = 0;
        for (OrderedJson &outbound : *outbounds) {
            const QString at = QStringLiteral("outbound ") + tagOf(outbound, index++);
            OrderedJson *members = arrayMember(outbound, "outbounds");
            if (!members || !namesAny(*members, tags))
                continue;
            OrderedJson left = without(*members, tags);
            if (left.empty()) {
                removals.add(at + QStringLiteral(" (refers only to removed outbounds)"));
                if (const std::string tag = stringMember(outbound, "tag"); !tag.empty())
                    tags.insert(tag);
                outbound = removedEntry();
                again = true;
                continue;
            }
            *members = std::move(left);
            removals.add(because(step(at, QStringLiteral("outbounds")), why));
        }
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

// -------------------------------------------------------------------- values

// A string, number, true, false or null, or a list of them.
bool isPlainValue(const OrderedJson &value)
{
    if (!value.is_array())
        return value.is_primitive() && !value.is_binary();
    for (const OrderedJson &element : value) {
        if (!element.is_primitive() || element.is_binary())
            return false;
    }
    return true;
}

// PEM text given inline: one string, or a list of its lines.
bool isPemText(const OrderedJson &value)
{
    std::string text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_array()) {
        for (const OrderedJson &line : value) {
            if (!line.is_string())
                return false;
            text += line.get<std::string>() + '\n';
        }
    } else {
        return false;
    }
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string::npos && text.compare(start, 11, "-----BEGIN ") == 0;
}

// The options of `plugin` in `options` ("name=value" or "name", split on
// ";") that act on traffic only, in their order; each other one goes.
std::string keepPluginOptions(const std::string &options, const std::string &plugin, const QString &at,
                              Removals &removals)
{
    std::string kept;
    bool first = true;
    std::size_t begin = 0;
    while (begin <= options.size()) {
        std::size_t end = options.find(';', begin);
        if (end == std::string::npos)
            end = options.size();
        const std::string option = options.substr(begin, end - begin);
        const std::string name = option.substr(0, option.find('='));
        if (option.empty() || tunnelschema::isPluginOption(plugin, name)) {
            kept += (first ? "" : ";") + option;
            first = false;
        } else {
            removals.add(step(at, nameOf(name)) + QStringLiteral(" (not allowed)"));
        }
        begin = end + 1;
    }
    return kept;
}

// ---------------------------------------------------------------- the schema

// Takes the removed entries out of every list.
void dropRemovedEntries(OrderedJson &value)
{
    if (value.is_array()) {
        OrderedJson kept = OrderedJson::array();
        for (OrderedJson &element : value) {
            if (element.is_discarded())
                continue;
            dropRemovedEntries(element);
            kept.push_back(std::move(element));
        }
        value = std::move(kept);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            dropRemovedEntries(it.value());
    }
}

// Applies the schema (tunnel_config_schema.cpp) to a configuration: every
// member not in the schema at its place goes, values are judged by their
// kind, and entries the service may not be given go whole.
class SafeForm {
public:
    explicit SafeForm(const TunnelConfigTrust &trust) : m_trust(trust) {}

    // `object` is of the resolved shape `shape`, `depth` objects down.
    void walkObject(OrderedJson &object, tunnelschema::Shape shape, const QString &where, Removals &removals, int depth)
    {
        const std::string plugin = stringMember(object, "plugin");
        OrderedJson kept = OrderedJson::object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string &name = it.key();
            const bool plain = isPlainName(name);
            const tunnelschema::Member *member = plain ? tunnelschema::findMember(shape, name) : nullptr;
            QString why;
            if (!member)
                why = plain ? QStringLiteral("not allowed") : QStringLiteral("not a plain lower-case name");
            else
                why = judge(*member, it.value(), where, name, plugin, removals, depth);
            if (why.isEmpty())
                kept[name] = std::move(it.value());
            else
                removals.add(because(step(where, nameOf(name)), why));
        }
        object = std::move(kept);
    }

    // The tags of the outbounds and endpoints, and of the rule-sets, that went.
    std::set<std::string> removedOutbounds;
    std::set<std::string> removedRuleSets;

private:
    // Why the member `name` of kind `member` goes; empty when it stays
    // (its value made safe).
    QString judge(const tunnelschema::Member &member, OrderedJson &value, const QString &where, const std::string &name,
                  const std::string &plugin, Removals &removals, int depth)
    {
        const QString at = step(where, nameOf(name));
        if ((value.is_object() || value.is_array()) && depth >= tunnelschema::kMaxSchemaDepth)
            return QStringLiteral("nested too deeply");
        switch (member.kind) {
        case tunnelschema::Kind::value:
            return isPlainValue(value) ? QString() : QStringLiteral("not a plain value");
        case tunnelschema::Kind::pem:
            return isPemText(value) ? QString() : QStringLiteral("not PEM text");
        case tunnelschema::Kind::httpsUrl:
            return isHttpsUrl(value) ? QString() : QStringLiteral("not an https URL");
        case tunnelschema::Kind::offOnly:
            return value.is_boolean() && !value.get<bool>() ? QString() : QString::fromLatin1(member.why);
        case tunnelschema::Kind::plugin:
            return value.is_string() && tunnelschema::isBuiltInPlugin(value.get<std::string>())
                       ? QString()
                       : QStringLiteral("not a plugin the core builds in");
        case tunnelschema::Kind::pluginOptions:
            if (!tunnelschema::isBuiltInPlugin(plugin))
                return QStringLiteral("not a plugin the core builds in");
            if (!value.is_string())
                return QStringLiteral("not a plain value");
            value = keepPluginOptions(value.get<std::string>(), plugin, at, removals);
            return {};
        case tunnelschema::Kind::dataMap:
            if (!value.is_object())
                return QStringLiteral("not an object");
            keepPlainValues(value, at, removals);
            return {};
        case tunnelschema::Kind::resolver:
            if (value.is_string())
                return {};
            [[fallthrough]];
        case tunnelschema::Kind::flagOrObject:
            if (value.is_boolean() && member.kind == tunnelschema::Kind::flagOrObject)
                return {};
            [[fallthrough]];
        case tunnelschema::Kind::object: {
            if (!value.is_object())
                return QStringLiteral("not an object");
            const tunnelschema::Shape shape = tunnelschema::resolveShape(member.shape, value);
            if (shape == tunnelschema::Shape::none)
                return typeRefusal(value);
            walkObject(value, shape, at, removals, depth + 1);
            return {};
        }
        case tunnelschema::Kind::list:
        case tunnelschema::Kind::rules:
            if (!value.is_array())
                return QStringLiteral("not a list");
            // At the top, entries are named by their kind: "outbound", not "outbounds".
            walkList(value, member, where.isEmpty() ? at.chopped(1) : at, removals, depth + 1);
            return {};
        case tunnelschema::Kind::refused:
            return QString::fromLatin1(member.why);
        }
        return QStringLiteral("not allowed");
    }

    // The entries of a data map whose values are plain stay.
    static void keepPlainValues(OrderedJson &map, const QString &at, Removals &removals)
    {
        OrderedJson kept = OrderedJson::object();
        for (auto entry = map.begin(); entry != map.end(); ++entry) {
            if (isPlainValue(entry.value()))
                kept[entry.key()] = std::move(entry.value());
            else
                removals.add(step(at, printable(entry.key())) + QStringLiteral(" (not a plain value)"));
        }
        map = std::move(kept);
    }

    void walkList(OrderedJson &list, const tunnelschema::Member &member, const QString &label, Removals &removals,
                  int depth)
    {
        std::size_t index = 0;
        for (OrderedJson &entry : list) {
            const QString at = label + u' ' + tagOf(entry, index++);
            if (entry.is_discarded())
                continue; // went before
            if (const QString distrust = entryDistrust(member.shape, entry); !distrust.isEmpty()) {
                removals.add(because(at, distrust));
                rememberRemoved(member.shape, entry);
                entry = removedEntry();
                continue;
            }
            const tunnelschema::Shape shape = tunnelschema::resolveShape(member.shape, entry);
            if (member.kind != tunnelschema::Kind::rules) {
                walkObject(entry, shape, at, removals, depth);
                continue;
            }
            // A rule that lost a member would match more than it says.
            Removals inner(nullptr);
            walkObject(entry, shape, QString(), inner, depth);
            if (inner.count() > 0) {
                removals.add(at + QStringLiteral(" (holds a refused member)"));
                entry = removedEntry();
            }
        }
    }

    // Why a whole entry of `family` goes; empty when it may stay.
    QString entryDistrust(tunnelschema::Shape family, const OrderedJson &entry) const
    {
        if (!entry.is_object())
            return QStringLiteral("not an object");
        if (family == tunnelschema::Shape::inbound)
            return inboundDistrust(entry);
        if (family == tunnelschema::Shape::ruleSet)
            return ruleSetDistrust(entry, m_trust);
        return tunnelschema::resolveShape(family, entry) == tunnelschema::Shape::none ? typeRefusal(entry) : QString();
    }

    void rememberRemoved(tunnelschema::Shape family, const OrderedJson &entry)
    {
        const std::string tag = entry.is_object() ? stringMember(entry, "tag") : std::string();
        if (tag.empty())
            return;
        if (family == tunnelschema::Shape::outbound || family == tunnelschema::Shape::endpoint)
            removedOutbounds.insert(tag);
        else if (family == tunnelschema::Shape::ruleSet)
            removedRuleSets.insert(tag);
    }

    const TunnelConfigTrust &m_trust;
};

} // namespace

void keepHarmlessConfiguration(OrderedJson &config, const TunnelConfigTrust &trust, QStringList *removed)
{
    Removals removals(removed);
    if (!config.is_object())
        return;
    SafeForm form(trust);
    form.walkObject(config, tunnelschema::Shape::top, QString(), removals, 0);
    dropRuleSetReferences(config, form.removedRuleSets, removals);
    dropOutboundReferences(config, std::move(form.removedOutbounds), removals);
    dropRemovedEntries(config);
}

} // namespace norva
