#pragma once
// The remote configuration: the document that the relays deliver (API hosts
// with their pins, links, the rule-set catalogue, release information) and the
// effective RemoteConfig derived from it, the cached API hosts and the
// built-in defaults.

#include "core/provider.h"
#include "core/settings_keys.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norva {

struct AppConfig;
class SettingsStore;

using OrderedJson = nlohmann::ordered_json;

// The document does not have the expected shape; callers treat it as absent.
class RemoteConfigFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RelaySource {
    QString type; // "plain": the body is the document; anything else: a PNG carrying it
    QString url;
    bool operator==(const RelaySource &) const = default;
};

struct RemoteRuleSetFile {
    QString tag;
    QString url;
    QString value; // SHA-1 of the file, hexadecimal
    bool operator==(const RemoteRuleSetFile &) const = default;
};

struct ApiDomain {
    QString actual;                // an API host name
    std::optional<QString> catnip; // its certificate pin
    bool operator==(const ApiDomain &) const = default;
};

struct PlatformReleaseInfo {
    std::optional<QString> minVersion;
    std::optional<QString> lastVersion;
    std::optional<QString> storeUrl;
    std::optional<QString> updateUrl;
    std::optional<QString> lastSum;
    bool operator==(const PlatformReleaseInfo &) const = default;
};

// Groups keep the document's member order.
using RemoteRuleSetGroups = std::vector<std::pair<QString, std::vector<RemoteRuleSetFile>>>;

struct RemoteConfigDocument {
    std::optional<QString> botLink;
    std::optional<QString> supportLink;
    std::optional<QString> siteLink;
    std::optional<QString> privacyPolicy;
    std::optional<QString> contactUs;
    std::optional<QString> email;
    std::optional<QString> ipService;
    std::optional<std::vector<RelaySource>> relays;
    std::optional<RemoteRuleSetGroups> ruleSets;
    std::optional<QString> autograph;
    std::optional<std::vector<ApiDomain>> domains;
    std::optional<PlatformReleaseInfo> windows;
    std::optional<PlatformReleaseInfo> macos;
    std::optional<PlatformReleaseInfo> ios;
    std::optional<PlatformReleaseInfo> android;

    bool operator==(const RemoteConfigDocument &) const = default;

    // Strict: throws RemoteConfigFormatError when a member has the wrong type.
    static RemoteConfigDocument fromJson(const OrderedJson &json);
    // All fifteen keys in their fixed order; absent values as null.
    OrderedJson toJson() const;
};

struct RuleSetFile {
    QString tag;
    QString url;
    std::optional<QString> value; // SHA-1 hexadecimal; none for built-in files
    bool operator==(const RuleSetFile &) const = default;
};

struct RuleSetGroup {
    QString code;
    std::vector<RuleSetFile> files;
    bool operator==(const RuleSetGroup &) const = default;
};

// The effective configuration; every member always has a value.
struct RemoteConfig {
    QString apiBaseUrl; // "https://" + apiHost + "/api/v1/"
    QString apiHost;
    QString ipServiceUrl;
    QString siteUrl;
    QString privacyUrl;
    QString botLink;
    QString supportLink;
    QString email;
    std::vector<RuleSetGroup> ruleSetGroups;
    QMap<QString, QStringList> pins; // lower-case host -> pins
    // Platform key ("windows", "macos", "ios", "android") -> release info;
    // only the platforms the document holds, in that order.
    std::vector<std::pair<QString, PlatformReleaseInfo>> releases;

    bool operator==(const RemoteConfig &) const = default;
};

// Built-in values beside those of AppConfig.
namespace remote_defaults {
QString siteUrl();
QString privacyUrl(); // siteUrl() + "/privacy"
QString botLink();
QString supportLink();
QString email();
std::vector<RuleSetGroup> ruleSetGroups();
} // namespace remote_defaults

// The host of AppConfig's API base URL (without port).
QString defaultApiHost(const AppConfig &config);
// The host of AppConfig's API base URL with its port when it names one
// ("localhost:8443"): what the client puts into URLs.
QString defaultApiAuthority(const AppConfig &config);
// The lower-case host of "host[:port]": what a pin is kept under (the
// pinner checks a connection's host, whatever its port).
QString pinnedHostOf(const QString &authority);

RemoteConfig buildRemoteConfig(const QStringList &domains, const AppConfig &config,
                               const std::optional<RemoteConfigDocument> &document);

inline constexpr const char *kActualizationBlobKey = settings_keys::actualizationBlob.name;
inline constexpr const char *kActualizationDomainsKey = settings_keys::actualizationDomains.name;

// The cached API hosts; empty when absent or unreadable.
QStringList cachedActualizationDomains(const SettingsStore &settings);
// The cached document, when there is one that still reads.
std::optional<RemoteConfigDocument> cachedRemoteConfigDocument(const SettingsStore &settings);
RemoteConfig loadCachedRemoteConfig(const AppConfig &config, const SettingsStore &settings);

// Holds the current RemoteConfig; the endpoint fallback replaces it after a
// successful refresh.
class RemoteConfigNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString apiHost READ apiHost NOTIFY changed)
public:
    explicit RemoteConfigNotifier(RemoteConfig initial, QObject *parent = nullptr);

    const RemoteConfig &state() const { return m_state; }
    QString apiHost() const { return m_state.apiHost; }
    // Replaces the state; an equal value changes nothing.
    void setState(RemoteConfig config);

Q_SIGNALS:
    void changed();

private:
    RemoteConfig m_state;
};

// Starts from the cache (reads appConfigProvider and settingsStoreProvider,
// which never change).
extern const NotifierProvider<RemoteConfigNotifier> remoteConfigProvider;

} // namespace norva
