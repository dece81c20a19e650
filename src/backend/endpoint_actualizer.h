#pragma once
// Endpoint actualization: finds the remote-configuration document through
// relays (plain JSON or a PNG carrying it), picks the API host that answers
// the heartbeat, caches both in the settings store and publishes the new
// RemoteConfig. It runs at start-up, when the network comes back and on
// demand, at most once every 6 hours unless forced, and never twice at once:
// callers that arrive while a refresh runs join it.

#include "backend/probes.h"
#include "backend/remote_config.h"
#include "core/app_config.h"
#include "core/async.h"
#include "core/provider.h"
#include "core/settings_keys.h"
#include "core/startup_providers.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norva {

class SettingsStore;
namespace platform {
class ConnectivityMonitor;
}

inline constexpr const char *kActualizationUpdatedAtKey = settings_keys::actualizationUpdatedAt.name;
inline constexpr std::chrono::hours kActualizationFreshFor{6};
inline constexpr const char *kFirstLaunchUnreachableMessage = "actualization could not reach the API on first launch";

// The start-up could not go on (the first launch found no reachable API).
class StartupStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A cache write failed during a refresh.
class ActualizationSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The relay image every candidate API host serves.
QString hostRelayImageUrl(const QString &host);

// The built-in image relays, tried after the hosts and the cached relays.
std::vector<RelaySource> builtInRelaySources();

// True for a bare host name ("api.example.com"), an IPv4 literal or a
// bracketed IPv6 literal, each optionally with ":<port>": text that cannot
// change a URL's user info, path, query or fragment when put after "https://".
bool isBareHost(const QString &host);

// Candidate hosts' images first, then the cached document's relays, then the
// built-in ones; empty URLs and repeated URLs (first one wins) are dropped.
std::vector<RelaySource> buildRelaySources(const std::optional<RemoteConfigDocument> &cached,
                                           const QStringList &candidates, const std::vector<RelaySource> &builtIn);

// The document in `text` (a JSON object that reads as a document), or none.
std::optional<RemoteConfigDocument> parseDocument(const QString &text);

using RelayFetcher = std::function<QCoro::Task<RelayBytes>(QString url)>;
using HeartbeatProbe = std::function<QCoro::Task<bool>(QString host)>;

// Tries the sources one after another; the first that gives a document wins.
// A source is skipped when its status is not 200, its body is empty, its
// text does not decode or is not a document, its URL is not http(s), or
// handling it throws (logged as "actualization relay failed").
QCoro::Task<std::optional<RemoteConfigDocument>> fetchFirstValidConfig(std::vector<RelaySource> sources,
                                                                       RelayFetcher fetchBytes);

struct DomainSelection {
    QStringList hosts;
    bool reachable = false;
    bool operator==(const DomainSelection &) const = default;
};

// Probes the document's hosts in order (trimmed, empties, repeats and
// anything but bare hosts dropped); the first that answers goes first, the
// others keep their order. None answering: the candidates, unreachable.
QCoro::Task<DomainSelection> selectReachableDomain(RemoteConfigDocument document, QStringList candidates,
                                                   HeartbeatProbe heartbeat);

class EndpointActualizer : public std::enable_shared_from_this<EndpointActualizer> {
public:
    struct Deps {
        std::shared_ptr<SettingsStore> settings;
        AppConfig config;
        RelayFetcher fetchBytes;
        HeartbeatProbe heartbeat;
        std::function<void(RemoteConfig)> onConfig;
        std::function<qint64()> nowMs; // milliseconds since the epoch
        std::vector<RelaySource> builtInSources = builtInRelaySources();
    };

    explicit EndpointActualizer(Deps deps);

    // True when the configuration is fresh (without any network access,
    // unless forced) or a refresh found a reachable API host. A refresh
    // already running is joined, also when forced.
    QCoro::Task<bool> actualize(bool force = false);
    bool isActualizationFresh() const;
    bool isRunning() const { return m_inFlight.isRunning(); }

private:
    static QCoro::Task<bool> run(std::shared_ptr<EndpointActualizer> self);

    Deps m_deps;
    SingleFlight<bool> m_inFlight;
};

// What the actualizer takes from outside besides the stores: the probes'
// transport settings, the built-in relays and the clock. Tests override it.
struct ActualizationSettings {
    ProbeSettings probes;
    std::vector<RelaySource> builtInSources = builtInRelaySources();
    std::function<qint64()> nowMs;
};
extern const Provider<ActualizationSettings> actualizationSettingsProvider;

// Built once from the settings store and the built-in configuration, with the plain probes and a setter of remoteConfigProvider.
extern const Provider<std::shared_ptr<EndpointActualizer>> endpointActualizerProvider;

// The start-up task: on the first launch (no cached document) it waits for a
// refresh and fails with StartupStateError when none reached the API; later
// launches refresh in the background and complete at once.
QCoro::Task<> actualizationStartupTask(ProviderContainer &container);

// The platform's stream of connectivity changes.
extern const Provider<std::shared_ptr<platform::ConnectivityMonitor>> connectivityChangesProvider;

// Refreshes (not forced) when the connection comes back after an offline
// event. Kept alive by the application root; disposing it ends the watch.
class ReconnectActualizer;
extern const Provider<std::shared_ptr<ReconnectActualizer>> actualizeOnReconnectProvider;

} // namespace norva
