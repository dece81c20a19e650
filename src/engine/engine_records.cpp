/*
 * Turns the engine's records into text, JSON and hashes, and reads rule-set references and start
 * requests back from JSON. A start request leaves in two shapes: toJson() writes the camel-case
 * form that fromJson() reads, while toLocalOptions() writes a snake-case subset that has no reader
 * here. Nested rule sets go through RuleSetRef in each of them. The functions share no changing
 * state, only two name tables indexed by enum value. The hashes take in the same fields as the
 * records' equality, and both must stay in step.
 */
#include "engine/engine_records.h"

#include "core/json_members.h"

#include <algorithm>
#include <array>

namespace norva {

namespace {

// Indexed by the state's number, so the order must match VpnZorudirionState. A state added there
// without a name here makes at() throw std::out_of_range.
const std::array<const char *, 5> kStateNames = {"disconnected", "connecting", "connected", "reconnecting", "error"};
// The same rule for EngineLogLevel, from debug at 0 to error at 3.
const std::array<const char *, 4> kLevelNames = {"debug", "info", "warning", "error"};

// An unset value prints as the bare word null, so a text that is itself "null" looks the same.
QString nullable(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

QString dateText(const QDateTime &time)
{
    // No zone or offset is printed, and an invalid time gives an empty string.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Items are joined without quotes: an item holding a comma reads like two, and an empty list gives
// [].
QString listText(const QStringList &list)
{
    return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']');
}

OrderedJson jsonList(const QStringList &list)
{
    // Starts as an explicit array, because a default-made JSON value is null and an empty list
    // would then be written as null.
    OrderedJson array = OrderedJson::array();
    for (const QString &item : list)
        array.push_back(item.toStdString());
    return array;
}

// Hashes the instant, not the clock reading, because QDateTime equality compares instants too. An
// unset time returns the seed unchanged.
size_t hashDate(const std::optional<QDateTime> &time, size_t seed)
{
    return time ? ::qHash(time->toMSecsSinceEpoch(), seed) : seed;
}

} // namespace

QString vpnStateName(VpnZorudirionState state)
{
    return QString::fromLatin1(kStateNames.at(static_cast<std::size_t>(state)));
}

VpnZorudirionState vpnStateFromNumber(qint64 number)
{
    // The clamp keeps the cast inside the enum: -3 becomes disconnected and 9 becomes error. The
    // upper bound is the index of the last state and must move when one is added.
    return static_cast<VpnZorudirionState>(std::clamp<qint64>(number, 0, 4));
}

QString engineLogLevelName(EngineLogLevel level)
{
    return QString::fromLatin1(kLevelNames.at(static_cast<std::size_t>(level)));
}

// The service counts down towards severity while the enum counts up, so the number is mapped and
// cannot be cast. 0 and negative numbers are errors, 7 is debug.
EngineLogLevel engineLogLevelFromNumber(qint64 number)
{
    if (number <= 2)
        return EngineLogLevel::error;
    if (number == 3)
        return EngineLogLevel::warning;
    if (number == 4)
        return EngineLogLevel::info;
    return EngineLogLevel::debug;
}

// Splits the milliseconds into clock parts: 3723045 gives 1:02:03.045000. Hours are neither padded
// nor wrapped into days, so 25 hours print as 25:00:00.000000.
QString durationText(std::chrono::milliseconds duration)
{
    const qint64 total = duration.count();
    // The sign is taken off first and printed once in front, since % on a negative number gives
    // negative parts. -1500 becomes -0:00:01.500000.
    const qint64 magnitude = total < 0 ? -total : total;
    const qint64 hours = magnitude / 3'600'000;
    const qint64 minutes = magnitude / 60'000 % 60;
    const qint64 seconds = magnitude / 1000 % 60;
    // Evaluated from left to right: the remainder below one second, then times 1000. 45 ms gives
    // 45000, padded to 045000, and the last three digits are always zero.
    const qint64 micros = magnitude % 1000 * 1000;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(total < 0 ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

QString VpnStatus::toString() const
{
    // One arg() call with several strings fills the markers in a single pass, so a %1 inside the
    // error text is left alone. Chained calls would replace it.
    return QStringLiteral("VpnStatus(running: %1, connectedSince: %2, error: %3)")
        .arg(running ? QStringLiteral("true") : QStringLiteral("false"),
             connectedSince ? dateText(*connectedSince) : QStringLiteral("null"), nullable(error));
}

QString VpnStats::toString() const
{
    // Chaining is fine here, as no inserted value can contain a percent sign.
    return QStringLiteral("VpnStats(upBytes: %1, downBytes: %2, upSpeedBps: %3, downSpeedBps: %4, uptime: %5)")
        .arg(upBytes)
        .arg(downBytes)
        .arg(upSpeedBps)
        .arg(downSpeedBps)
        .arg(durationText(uptime));
}

QString LogLine::toString() const
{
    // The message is free text, so it too goes in through the single-pass arg().
    return QStringLiteral("LogLine(ts: %1, level: EngineLogLevel.%2, message: %3)")
        .arg(dateText(ts), engineLogLevelName(level), message);
}

OrderedJson RuleSetRef::toJson() const
{
    // Each inner pair starts with a string, which makes the JSON library build an object and not
    // an array of arrays.
    return OrderedJson{{"tag", tag.toStdString()}, {"path", path.toStdString()}};
}

// Both members are needed. Returning nullopt, not throwing, lets VpnStartRequest::fromJson() drop
// one bad entry and keep the others.
std::optional<RuleSetRef> RuleSetRef::fromJson(const OrderedJson &json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<QString> tag = textIfString(json, "tag");
    const std::optional<QString> path = textIfString(json, "path");
    if (!tag || !path)
        return std::nullopt;
    return RuleSetRef{*tag, *path};
}

QString RuleSetRef::toString() const
{
    return QStringLiteral("RuleSetRef(tag: %1, path: %2)").arg(tag, path);
}

// Every field is written, even when empty, in the order of the assignments. The keys must match
// those in fromJson(). A new field also needs a line there, in toString() and in qHash(), while
// the defaulted equality picks it up by itself.
OrderedJson VpnStartRequest::toJson() const
{
    OrderedJson ruleSets = OrderedJson::array();
    for (const RuleSetRef &ref : splitTunnelRuleSets)
        ruleSets.push_back(ref.toJson());
    OrderedJson json = OrderedJson::object();
    json["configuration"] = configuration.toStdString();
    json["dnsServers"] = jsonList(dnsServers);
    json["splitTunnelMode"] = splitTunnelMode.toStdString();
    json["splitTunnelApps"] = jsonList(splitTunnelApps);
    json["splitTunnelDomains"] = jsonList(splitTunnelDomains);
    json["splitTunnelDomainSuffixes"] = jsonList(splitTunnelDomainSuffixes);
    json["splitTunnelRoutes"] = jsonList(splitTunnelRoutes);
    json["splitTunnelRuleSets"] = std::move(ruleSets);
    json["directDomains"] = jsonList(directDomains);
    json["proxyDomains"] = jsonList(proxyDomains);
    json["networkStack"] = networkStack.toStdString();
    json["memoryLimit"] = memoryLimit;
    json["notificationTitle"] = notificationTitle.toStdString();
    json["notificationZorudiring"] = notificationZorudiring.toStdString();
    json["notificationZorudired"] = notificationZorudired.toStdString();
    json["notificationStop"] = notificationStop.toStdString();
    return json;
}

VpnStartRequest VpnStartRequest::fromJson(const OrderedJson &json)
{
    // Anything but an object gives this untouched default request, so a caller cannot tell it from
    // a stored request with empty fields.
    VpnStartRequest request;
    if (!json.is_object())
        return request;
    request.configuration = textOrEmpty(json, "configuration");
    request.dnsServers = textsMember(json, "dnsServers");
    request.splitTunnelMode = textOrEmpty(json, "splitTunnelMode");
    request.splitTunnelApps = textsMember(json, "splitTunnelApps");
    request.splitTunnelDomains = textsMember(json, "splitTunnelDomains");
    request.splitTunnelDomainSuffixes = textsMember(json, "splitTunnelDomainSuffixes");
    request.splitTunnelRoutes = textsMember(json, "splitTunnelRoutes");
    if (auto it = json.find("splitTunnelRuleSets"); it != json.end() && it->is_array()) {
        for (const auto &item : *it) {
            // Entries are judged one by one: with a bad one among three, the two good ones remain
            // in their order.
            if (auto ref = RuleSetRef::fromJson(item))
                request.splitTunnelRuleSets.append(*ref);
        }
    }
    request.directDomains = textsMember(json, "directDomains");
    request.proxyDomains = textsMember(json, "proxyDomains");
    request.networkStack = textOrEmpty(json, "networkStack");
    request.memoryLimit = flagMember(json, "memoryLimit");
    request.notificationTitle = textOrEmpty(json, "notificationTitle");
    request.notificationZorudiring = textOrEmpty(json, "notificationZorudiring");
    request.notificationZorudired = textOrEmpty(json, "notificationZorudired");
    request.notificationStop = textOrEmpty(json, "notificationStop");
    return request;
}

QString VpnStartRequest::toString() const
{
    QStringList ruleSets;
    for (const RuleSetRef &ref : splitTunnelRuleSets)
        ruleSets.append(ref.toString());
    // The parts are concatenated, not passed through arg(), so percent signs in the configuration
    // or the notification texts stay as they are.
    const QStringList parts = {
        QStringLiteral("configuration: ") + configuration,
        QStringLiteral("dnsServers: ") + listText(dnsServers),
        QStringLiteral("splitTunnelMode: ") + splitTunnelMode,
        QStringLiteral("splitTunnelApps: ") + listText(splitTunnelApps),
        QStringLiteral("splitTunnelDomains: ") + listText(splitTunnelDomains),
        QStringLiteral("splitTunnelDomainSuffixes: ") + listText(splitTunnelDomainSuffixes),
        QStringLiteral("splitTunnelRoutes: ") + listText(splitTunnelRoutes),
        QStringLiteral("splitTunnelRuleSets: ") + listText(ruleSets),
        QStringLiteral("directDomains: ") + listText(directDomains),
        QStringLiteral("proxyDomains: ") + listText(proxyDomains),
        QStringLiteral("networkStack: ") + networkStack,
        QStringLiteral("memoryLimit: ") + (memoryLimit ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("notificationTitle: ") + notificationTitle,
        QStringLiteral("notificationZorudiring: ") + notificationZorudiring,
        QStringLiteral("notificationZorudired: ") + notificationZorudired,
        QStringLiteral("notificationStop: ") + notificationStop,
    };
    return QStringLiteral("VpnStartRequest(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Regroups the request: the split-tunnel fields move into a nested object and lose their prefix,
// so splitTunnelDomainSuffixes ends up as split_tunnel.domain_suffix. The key is singular, unlike
// its neighbours, and renaming a field must not change it.
OrderedJson toLocalOptions(const VpnStartRequest &request)
{
    OrderedJson ruleSets = OrderedJson::array();
    for (const RuleSetRef &ref : request.splitTunnelRuleSets)
        ruleSets.push_back(ref.toJson());
    OrderedJson split = OrderedJson::object();
    split["mode"] = request.splitTunnelMode.toStdString();
    split["apps"] = jsonList(request.splitTunnelApps);
    split["domains"] = jsonList(request.splitTunnelDomains);
    split["domain_suffix"] = jsonList(request.splitTunnelDomainSuffixes);
    split["routes"] = jsonList(request.splitTunnelRoutes);
    split["rule_sets"] = std::move(ruleSets);

    OrderedJson options = OrderedJson::object();
    options["network_stack"] = request.networkStack.toStdString();
    options["memory_limit"] = request.memoryLimit;
    options["dns_servers"] = jsonList(request.dnsServers);
    options["direct_domains"] = jsonList(request.directDomains);
    options["proxy_domains"] = jsonList(request.proxyDomains);
    options["split_tunnel"] = std::move(split);
    return options;
}

size_t qHash(const VpnStatus &value, size_t seed)
{
    // has_value() is hashed beside the text so that an unset error and an empty one, which are not
    // equal, feed different input to the hash.
    seed = qHashMulti(seed, value.running, value.error.value_or(QString()), value.error.has_value());
    return hashDate(value.connectedSince, seed);
}

size_t qHash(const VpnStats &value, size_t seed)
{
    return qHashMulti(seed, value.upBytes, value.downBytes, value.upSpeedBps, value.downSpeedBps,
                      qint64(value.uptime.count()));
}

size_t qHash(const LogLine &value, size_t seed)
{
    // The time goes in as its instant, as in hashDate(), to agree with QDateTime equality.
    return qHashMulti(seed, value.ts.toMSecsSinceEpoch(), int(value.level), value.message);
}

size_t qHash(const RuleSetRef &value, size_t seed)
{
    return qHashMulti(seed, value.tag, value.path);
}

size_t qHash(const VpnStartRequest &value, size_t seed)
{
    seed = qHashMulti(seed, value.configuration, value.dnsServers, value.splitTunnelMode, value.splitTunnelApps,
                      value.splitTunnelDomains, value.splitTunnelDomainSuffixes, value.splitTunnelRoutes);
    // Each hash seeds the next, so the order of the rule sets counts, as it does when the lists
    // are compared.
    for (const RuleSetRef &ref : value.splitTunnelRuleSets)
        seed = qHash(ref, seed);
    return qHashMulti(seed, value.directDomains, value.proxyDomains, value.networkStack, value.memoryLimit,
                      value.notificationTitle, value.notificationZorudiring, value.notificationZorudired,
                      value.notificationStop);
}

size_t qHash(const InstalledApp &value, size_t seed)
{
    // Only the id may go in: equality ignores name and icon, and equal keys with different hashes
    // would break QHash and QSet lookups.
    return ::qHash(value.id, seed);
}

} // namespace norva
