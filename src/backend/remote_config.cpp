/*
 * Reads the remote configuration document from JSON, writes it back, and merges it with a host
 * list and the built-in values into one effective RemoteConfig. Reading is strict: reject throws
 * RemoteConfigFormatError out of fromJson, and the cached read turns that into an absent document.
 * buildRemoteConfig works on values already loaded and picks, setting by setting, the document's
 * value or the built-in one. The provider runs this path on the settings store and gives the
 * result to the notifier, which holds the state and signals when setState changes it.
 */
#include "backend/remote_config.h"

#include "core/app_config.h"
#include "core/bounded_json.h"
#include "core/json_members.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"

#include <norva/build_config.h>

#include <QUrl>

namespace norva {

namespace {

// The built-in links are build-time settings; the defaults sit under
// ".example" like the API host (docs/configuration.md).
QString ruleSetStorageBase()
{
    // Ends with a slash because ruleSetGroups appends relative paths such as "ru/geosite.srs"
    // directly.
    return QStringLiteral("https://") + QString::fromUtf8(build::kRuleSetHost)
           + QStringLiteral("/api/v1/public/storage/rule-sets/");
}

// Callers depend on this not returning: after a failed type check they go straight on to use the
// value as an object or a list.
[[noreturn]] void reject(const std::string &what)
{
    throw RemoteConfigFormatError("remote configuration: " + what);
}

[[noreturn]] void configNotText(const char *key)
{
    reject(std::string(key) + " is not a text");
}

// where serves the error text alone: "relay" with the key "url" gives "relay.url is not a text".
QString requiredConfigText(const OrderedJson &object, const char *key, const char *where)
{
    return requiredText(object, key,
                        [where](const char *name) { reject(std::string(where) + "." + name + " is not a text"); });
}

// An empty object still gives a release, with no fields set, so buildRemoteConfig lists that
// platform; a missing member gives none.
std::optional<PlatformReleaseInfo> readRelease(const OrderedJson &object, const char *key)
{
    const OrderedJson *value = presentMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        reject(std::string(key) + " is not an object");
    PlatformReleaseInfo info;
    info.minVersion = optionalText(*value, "min_version", configNotText);
    info.lastVersion = optionalText(*value, "last_version", configNotText);
    info.storeUrl = optionalText(*value, "store_url", configNotText);
    info.updateUrl = optionalText(*value, "update_url", configNotText);
    // A checksum of another type is ignored rather than rejecting the document.
    info.lastSum = textIfString(*value, "last_sum");
    return info;
}

OrderedJson jsonOf(const std::optional<PlatformReleaseInfo> &info)
{
    if (!info)
        return nullptr;
    OrderedJson out = OrderedJson::object();
    out["min_version"] = textOrNull(info->minVersion);
    out["last_version"] = textOrNull(info->lastVersion);
    out["store_url"] = textOrNull(info->storeUrl);
    out["update_url"] = textOrNull(info->updateUrl);
    out["last_sum"] = textOrNull(info->lastSum);
    return out;
}

// The trimmed text when it is not empty.
std::optional<QString> counting(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    // A blank value such as "  " gives none, so the value_or calls in buildRemoteConfig take the
    // default instead of an empty link.
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

// Fills a local document and returns it at the end, so a throw part-way leaves the caller no
// half-read document. Members that are not looked up here are ignored.
RemoteConfigDocument RemoteConfigDocument::fromJson(const OrderedJson &json)
{
    if (!json.is_object())
        reject("the document is not an object");
    RemoteConfigDocument doc;
    doc.botLink = optionalText(json, "bot_link", configNotText);
    doc.supportLink = optionalText(json, "support_link", configNotText);
    doc.siteLink = optionalText(json, "site_link", configNotText);
    doc.privacyPolicy = optionalText(json, "privacy_policy", configNotText);
    doc.contactUs = optionalText(json, "contact_us", configNotText);
    doc.email = optionalText(json, "email", configNotText);
    doc.ipService = optionalText(json, "ip_service", configNotText);
    doc.autograph = optionalText(json, "autograph", configNotText);

    // A list that is present but empty stays an empty list, distinct from none; toJson then writes
    // [] and not null.
    if (const OrderedJson *relays = presentMember(json, "relays")) {
        if (!relays->is_array())
            reject("relays is not a list");
        std::vector<RelaySource> list;
        for (const auto &item : *relays) {
            if (!item.is_object())
                reject("a relay is not an object");
            list.push_back({requiredConfigText(item, "type", "relay"), requiredConfigText(item, "url", "relay")});
        }
        doc.relays = std::move(list);
    }

    if (const OrderedJson *ruleSets = presentMember(json, "rule_sets")) {
        if (!ruleSets->is_object())
            reject("rule_sets is not an object");
        RemoteRuleSetGroups groups;
        for (const auto &[code, files] : ruleSets->items()) {
            if (!files.is_array())
                reject("rule_sets." + code + " is not a list");
            std::vector<RemoteRuleSetFile> list;
            for (const auto &file : files) {
                // One bad entry rejects the whole document, not just its group: {"ru": [1]} throws
                // here even if the other groups are well formed.
                if (!file.is_object())
                    reject("a rule-set file is not an object");
                list.push_back({requiredConfigText(file, "tag", "rule_set"),
                                requiredConfigText(file, "url", "rule_set"),
                                requiredConfigText(file, "value", "rule_set")});
            }
            groups.emplace_back(QString::fromStdString(code), std::move(list));
        }
        doc.ruleSets = std::move(groups);
    }

    if (const OrderedJson *domains = presentMember(json, "domains")) {
        if (!domains->is_array())
            reject("domains is not a list");
        std::vector<ApiDomain> list;
        for (const auto &item : *domains) {
            if (!item.is_object())
                reject("a domain is not an object");
            // The pin may be absent, and the host can still be chosen as the API host; a pin of
            // another type rejects the document.
            list.push_back({requiredConfigText(item, "actual", "domain"), optionalText(item, "catnip", configNotText)});
        }
        doc.domains = std::move(list);
    }

    doc.windows = readRelease(json, "windows");
    doc.macos = readRelease(json, "macos");
    doc.ios = readRelease(json, "ios");
    doc.android = readRelease(json, "android");
    return doc;
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the output; moving one changes the serialized text.
OrderedJson RemoteConfigDocument::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["bot_link"] = textOrNull(botLink);
    out["support_link"] = textOrNull(supportLink);
    out["site_link"] = textOrNull(siteLink);
    out["privacy_policy"] = textOrNull(privacyPolicy);
    out["contact_us"] = textOrNull(contactUs);
    out["email"] = textOrNull(email);
    out["ip_service"] = textOrNull(ipService);
    if (relays) {
        // Created before the loop so that an empty list is written as []; through push_back alone
        // the key would be missing.
        out["relays"] = OrderedJson::array();
        // The JSON library reads a braced list of pairs that start with a text as an object, so a
        // relay becomes {"type": ..., "url": ...} and not nested arrays.
        for (const auto &relay : *relays)
            out["relays"].push_back({{"type", relay.type.toStdString()}, {"url", relay.url.toStdString()}});
    } else {
        out["relays"] = nullptr;
    }
    if (ruleSets) {
        out["rule_sets"] = OrderedJson::object();
        for (const auto &[code, files] : *ruleSets) {
            OrderedJson list = OrderedJson::array();
            for (const auto &file : files)
                list.push_back({{"tag", file.tag.toStdString()},
                                {"url", file.url.toStdString()},
                                {"value", file.value.toStdString()}});
            // If two groups share a code, the later list replaces the earlier one.
            out["rule_sets"][code.toStdString()] = std::move(list);
        }
    } else {
        out["rule_sets"] = nullptr;
    }
    out["autograph"] = textOrNull(autograph);
    if (domains) {
        out["domains"] = OrderedJson::array();
        for (const auto &domain : *domains)
            out["domains"].push_back({{"actual", domain.actual.toStdString()}, {"catnip", textOrNull(domain.catnip)}});
    } else {
        out["domains"] = nullptr;
    }
    out["windows"] = jsonOf(windows);
    out["macos"] = jsonOf(macos);
    out["ios"] = jsonOf(ios);
    out["android"] = jsonOf(android);
    return out;
}

namespace remote_defaults {
QString siteUrl()
{
    return QString::fromUtf8(build::kSiteUrl);
}
QString privacyUrl()
{
    return siteUrl() + QStringLiteral("/privacy");
}
QString botLink()
{
    return QString::fromUtf8(build::kBotLink);
}
QString supportLink()
{
    return QString::fromUtf8(build::kSupportLink);
}
QString email()
{
    return QString::fromUtf8(build::kSupportEmail);
}
std::vector<RuleSetGroup> ruleSetGroups()
{
    const QString base = ruleSetStorageBase();
    return {
        RuleSetGroup{QStringLiteral("ru"),
                     {RuleSetFile{QStringLiteral("geosite-ru"), base + QStringLiteral("ru/geosite.srs"), std::nullopt},
                      RuleSetFile{QStringLiteral("geoip-ru"), base + QStringLiteral("ru/geoip.srs"), std::nullopt}}}};
}
} // namespace remote_defaults

QString defaultApiHost(const AppConfig &config)
{
    return QUrl(config.apiBaseUrl).host();
}

QString defaultApiAuthority(const AppConfig &config)
{
    const QUrl url(config.apiBaseUrl);
    QString host = url.host();
    // QUrl returns an IPv6 host without its brackets. They must go back before the port is added:
    // "::1" with port 8443 becomes "[::1]:8443", while "::1:8443" would read as another address.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // port() is -1 when the URL names no port.
    return url.port() == -1 ? host : host + QLatin1Char(':') + QString::number(url.port());
}

QString pinnedHostOf(const QString &authority)
{
    // With the scheme in front, QUrl reads the text as host and port: "API.example:8443" gives
    // "api.example". Text that does not parse falls back to its trimmed lower-case form, so blank
    // input gives an empty string, which the pin loop in buildRemoteConfig skips.
    const QUrl url(QStringLiteral("https://") + authority.trimmed());
    return url.isValid() && !url.host().isEmpty() ? url.host().toLower() : authority.trimmed().toLower();
}

RemoteConfig buildRemoteConfig(const QStringList &domains, const AppConfig &config,
                               const std::optional<RemoteConfigDocument> &document)
{
    // The form with port and brackets, since apiHost goes straight into apiBaseUrl.
    const QString defaultHost = defaultApiAuthority(config);
    // A named object, so that doc can refer to it until the function ends; neither branch below
    // copies a document.
    const RemoteConfigDocument empty;
    const RemoteConfigDocument &doc = document ? *document : empty;

    RemoteConfig out;
    // The domains argument wins over the document, and just the first entry of either counts. With
    // no domains and a document list of "" and "b.example", the blank first entry leads to the
    // built-in host, not to "b.example".
    if (!domains.isEmpty()) {
        out.apiHost = domains.first();
    } else if (doc.domains && !doc.domains->empty() && !doc.domains->front().actual.trimmed().isEmpty()) {
        out.apiHost = doc.domains->front().actual.trimmed();
    } else {
        out.apiHost = defaultHost;
    }
    out.apiBaseUrl = QStringLiteral("https://") + out.apiHost + QStringLiteral("/api/v1/");
    out.ipServiceUrl = counting(doc.ipService).value_or(config.ipCheckUrl);
    out.siteUrl = counting(doc.siteLink).value_or(remote_defaults::siteUrl());
    // The fallback rests on the built-in site: a document that changes siteLink alone leaves the
    // privacy page where it was.
    out.privacyUrl = counting(doc.privacyPolicy).value_or(remote_defaults::privacyUrl());
    out.botLink = counting(doc.botLink).value_or(remote_defaults::botLink());
    out.supportLink = counting(doc.supportLink).value_or(remote_defaults::supportLink());
    out.email = counting(doc.email).value_or(remote_defaults::email());

    // Groups come from one side as a whole: a single group in the document replaces the built-in
    // list, even if it has no files.
    if (doc.ruleSets && !doc.ruleSets->empty()) {
        for (const auto &[code, files] : *doc.ruleSets) {
            RuleSetGroup group{code, {}};
            for (const auto &file : files)
                group.files.push_back({file.tag, file.url, file.value});
            out.ruleSetGroups.push_back(std::move(group));
        }
    } else {
        out.ruleSetGroups = remote_defaults::ruleSetGroups();
    }

    // Must come before the loop: insert replaces what is stored under the host, so afterwards it
    // would wipe pins that the document adds for the default host.
    out.pins.insert(pinnedHostOf(defaultHost), config.certificatePins);
    if (doc.domains) {
        for (const auto &domain : *doc.domains) {
            const QString host = pinnedHostOf(domain.actual);
            if (host.isEmpty() || !domain.catnip)
                continue;
            const QString pin = domain.catnip->trimmed();
            if (pin.isEmpty())
                continue;
            // operator[] creates an empty list for a new host, hence the checks for a missing or
            // blank pin above. Pins add up without duplicates: a host with "A" that the document
            // lists with "B" and again with "A" ends with "A", "B".
            QStringList &list = out.pins[host];
            if (!list.contains(pin))
                list.append(pin);
        }
    }

    const std::pair<const char *, const std::optional<PlatformReleaseInfo> *> platforms[] = {{"windows", &doc.windows},
                                                                                             {"macos", &doc.macos},
                                                                                             {"ios", &doc.ios},
                                                                                             {"android", &doc.android}};
    for (const auto &[key, info] : platforms) {
        // info points to an optional: *info tells whether the document has the platform, **info is
        // its release.
        if (*info)
            out.releases.emplace_back(QString::fromLatin1(key), **info);
    }
    return out;
}

QStringList cachedActualizationDomains(const SettingsStore &settings)
{
    // A hand-edited file: a value that is not a text reads as none.
    const std::optional<QString> stored = settings.getString(settings_keys::actualizationDomains);
    if (!stored)
        return {};
    const QByteArray bytes = stored->toUtf8();
    const OrderedJson decoded = parseJsonBounded(bytes);
    // A discarded value is how the JSON library marks text that did not parse.
    if (decoded.is_discarded() || !decoded.is_array())
        return {};
    QStringList out;
    for (const auto &item : decoded) {
        // One entry of another type voids the list. If it were skipped, [5, "b.example"] would
        // move the second host to first place, the one buildRemoteConfig uses.
        if (!item.is_string())
            return {};
        out.append(stringText(item));
    }
    return out;
}

std::optional<RemoteConfigDocument> cachedRemoteConfigDocument(const SettingsStore &settings)
{
    const auto json = settings.readJsonMap(settings_keys::actualizationBlob);
    if (!json)
        return std::nullopt;
    // Stored JSON can parse and still have the wrong shape. Other exceptions pass through.
    try {
        return RemoteConfigDocument::fromJson(*json);
    } catch (const RemoteConfigFormatError &) {
        return std::nullopt; // the next refresh replaces it
    }
}

// The two cached values are read independently: when the document is unreadable, the cached host
// still applies, with built-in links.
RemoteConfig loadCachedRemoteConfig(const AppConfig &config, const SettingsStore &settings)
{
    return buildRemoteConfig(cachedActualizationDomains(settings), config, cachedRemoteConfigDocument(settings));
}

RemoteConfigNotifier::RemoteConfigNotifier(RemoteConfig initial, QObject *parent)
    : QObject(parent), m_state(std::move(initial))
{
}

void RemoteConfigNotifier::setState(RemoteConfig config)
{
    // The comparison covers every member, so a change in pins or releases alone still signals,
    // although the property tied to the signal is apiHost.
    if (config == m_state)
        return;
    // Stored before the signal so that slots calling state() see the new value. References to
    // elements inside the old state do not survive this assignment.
    m_state = std::move(config);
    Q_EMIT changed();
}

// The cache is read when the notifier is made; a later configuration reaches that notifier through
// setState.
const NotifierProvider<RemoteConfigNotifier> remoteConfigProvider("remoteConfigProvider", [](Ref ref) {
    const AppConfig config = ref.read(appConfigProvider);
    const auto settings = ref.read(settingsStoreProvider);
    return std::make_unique<RemoteConfigNotifier>(loadCachedRemoteConfig(config, *settings));
});

} // namespace norva
