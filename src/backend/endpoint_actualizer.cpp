/*
 * Refreshes the cached remote configuration and the order of the API hosts. run() builds the relay
 * list, takes the first relay that yields a document, probes that document's hosts, saves the
 * outcome and only then hands it to onConfig. actualize() stands in front of it: a recent time
 * stamp answers at once, otherwise callers share one running refresh. Host names from the cache or
 * from a document must pass isBareHost before they go into a URL. The providers at the end connect
 * all this to the container, to start-up and to connectivity changes.
 */
#include "backend/endpoint_actualizer.h"

#include "backend/backend_logging.h"
#include "backend/relay_image.h"
#include "core/bounded_json.h"
#include "core/settings_store.h"
#include "platform/connectivity.h"

#include <norva/build_config.h>

#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace norva {

namespace {

void logRelayFailure(const QString &error)
{
    qCCritical(lcBackend).noquote() << "actualization relay failed:" << error;
}

// Plain http passes here too. Cached relays were already held to https by buildRelaySources, so in
// a refresh an http address can only come from a built-in source.
bool isWebUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// The cached hosts that may be put into a URL; the default API host when
// there are none.
QStringList readCandidates(const SettingsStore &settings, const AppConfig &config)
{
    // Bad entries are dropped one by one, so a damaged host does not cost the others; the default
    // steps in only when none is left.
    QStringList candidates;
    for (const QString &host : cachedActualizationDomains(settings)) {
        if (isBareHost(host))
            candidates.append(host);
        else
            qCWarning(lcBackend).noquote() << "cached API host skipped: not a bare host name";
    }
    if (candidates.isEmpty())
        candidates.append(defaultApiAuthority(config));
    return candidates;
}

std::optional<RemoteConfigDocument> readCachedDocument(const SettingsStore &settings)
{
    return cachedRemoteConfigDocument(settings);
}

// actualize() is a plain function, not a coroutine. This gives it a finished task for the fresh
// case, so its callers await the same type either way.
QCoro::Task<bool> readyWith(bool value)
{
    co_return value;
}

// Awaits one cache write; a failed save fails the refresh.
QCoro::Task<> save(QCoro::Task<bool> write, const char *key)
{
    // Only the pointer `key` is kept across this wait, so the text must outlive the write; the
    // callers pass the names held by the settings_keys constants.
    const bool saved = co_await std::move(write);
    if (!saved)
        throw ActualizationSaveError(std::string("cannot save ") + key);
}

} // namespace

QString hostRelayImageUrl(const QString &host)
{
    // The host goes in unescaped, so it has to be a bare host already; a port such as ":8443" ends
    // up before the path, where it belongs.
    return QStringLiteral("https://") + host + QStringLiteral("/api/v1/public/storage/ihatebees.png");
}

// Where the relay images live besides the API hosts (by default a raw file on
// a code host and two object stores): a build-time setting
// (docs/configuration.md, docs/actualization.md).
std::vector<RelaySource> builtInRelaySources()
{
    std::vector<RelaySource> sources;
    // An entry made of blanks survives the split and turns into an empty URL when trimmed;
    // buildRelaySources drops it later.
    const QStringList urls = QString::fromUtf8(build::kRelays).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &url : urls)
        sources.push_back({QStringLiteral("image"), url.trimmed()});
    return sources;
}

bool isBareHost(const QString &host)
{
    // The label groups do not capture, so group 1 is the port. IPv4 literals match this pattern as
    // well, as dotted labels.
    static const QRegularExpression name(QStringLiteral(
        "^(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*"
        "(?::([0-9]{1,5}))?$"));
    static const QRegularExpression literal6(QStringLiteral("^\\[([0-9A-Fa-f:.]+)\\](?::([0-9]{1,5}))?$"));
    if (host.isEmpty() || host.size() > 259)
        return false;
    QString port;
    if (const auto match = name.match(host); match.hasMatch()) {
        port = match.captured(1);
    } else if (const auto match6 = literal6.match(host); match6.hasMatch()) {
        // The pattern checks only which characters occur, so the parser decides whether they form
        // an address. The protocol test refuses an IPv4 address written in brackets.
        QHostAddress address;
        if (!address.setAddress(match6.captured(1)) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return false;
        port = match6.captured(2);
    } else {
        return false;
    }
    // Five digits can spell more than a port may hold: 65535 passes, while 65536 and 0 are
    // refused. An absent port leaves the text empty and skips the range test.
    if (!port.isEmpty()) {
        const int number = port.toInt();
        if (number < 1 || number > 65535)
            return false;
    }
    return true;
}

std::vector<RelaySource> buildRelaySources(const std::optional<RemoteConfigDocument> &cached,
                                           const QStringList &candidates, const std::vector<RelaySource> &builtIn)
{
    std::vector<RelaySource> sources;
    QSet<QString> seen;
    // The first entry for a URL wins together with its type, so a later relay with the same URL
    // cannot change how the earlier one is decoded.
    const auto add = [&](const RelaySource &source) {
        if (source.url.isEmpty() || seen.contains(source.url))
            return;
        seen.insert(source.url);
        sources.push_back(source);
    };
    for (const QString &host : candidates)
        add({QStringLiteral("image"), hostRelayImageUrl(host)});
    if (cached && cached->relays) {
        // Nothing authenticates a document: over plain http anyone on the
        // path could answer with one that picks the API host and its pin.
        for (const RelaySource &relay : *cached->relays) {
            // add() makes the same test, but doing it here first keeps empty and already listed
            // URLs from raising the warning below.
            if (relay.url.isEmpty() || seen.contains(relay.url))
                continue;
            const QUrl url(relay.url, QUrl::StrictMode);
            if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
                // A scheme holds letters, digits, "+", "-" and "." only.
                qCWarning(lcBackend).noquote()
                    << "Skipping a relay of the remote configuration: not a full https address (scheme"
                    << (url.scheme().isEmpty() ? QStringLiteral("none)") : url.scheme().left(16) + QLatin1Char(')'));
                continue;
            }
            add(relay);
        }
    }
    // Built-in relays are not held to https here; isWebUrl looks at them when they are about to be
    // fetched.
    for (const RelaySource &relay : builtIn)
        add(relay);
    return sources;
}

std::optional<RemoteConfigDocument> parseDocument(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    JsonReadError error = JsonReadError::none;
    const OrderedJson json = parseJsonBounded(bytes, &error);
    // Excess depth gets a warning of its own. The other failures return none silently, and
    // fetchFirstValidConfig then logs the relay as holding no valid document.
    if (error == JsonReadError::tooDeep) {
        qCWarning(lcBackend) << "Refused a remote configuration nested deeper than" << kMaxJsonDepth << "levels";
        return std::nullopt;
    }
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    try {
        return RemoteConfigDocument::fromJson(json);
    } catch (const RemoteConfigFormatError &) {
        return std::nullopt;
    }
}

// Both parameters are taken by value so that the coroutine frame owns them. run() passes a
// temporary list, and a reference to it would dangle once this coroutine is suspended and the
// caller's statement ends.
QCoro::Task<std::optional<RemoteConfigDocument>> fetchFirstValidConfig(std::vector<RelaySource> sources,
                                                                       RelayFetcher fetchBytes)
{
    for (const RelaySource &source : sources) {
        // A relay from the document is fetched only over the web: never a
        // local file or resource.
        if (!isWebUrl(source.url)) {
            qCWarning(lcBackend).noquote() << "relay skipped: not an http(s) URL";
            continue;
        }
        std::optional<QString> failure;
        try {
            auto fetch = fetchBytes(source.url);
            const RelayBytes got = co_await std::move(fetch);
            // The status is optional, and an absent one compares unequal to 200, so a fetch that
            // brought no status is skipped here too.
            if (got.status != 200 || !got.bytes || got.bytes->isEmpty()) {
                qCDebug(lcBackend).noquote() << "relay skipped:" << source.url << "status"
                                             << (got.status ? QString::number(*got.status) : QStringLiteral("none"));
                continue;
            }
            std::optional<QString> text;
            // Any type other than "plain", an unknown one included, is treated as an image.
            if (source.type == QLatin1String("plain")) {
                text = QString::fromUtf8(*got.bytes); // malformed sequences become U+FFFD
            } else {
                auto extract = extractImagePayloadInBackground(*got.bytes);
                text = co_await std::move(extract);
            }
            if (!text) {
                qCDebug(lcBackend).noquote() << "relay skipped:" << source.url << "carries no payload";
                continue;
            }
            std::optional<RemoteConfigDocument> document = parseDocument(*text);
            if (!document) {
                qCDebug(lcBackend).noquote() << "relay skipped:" << source.url << "holds no valid document";
                continue;
            }
            qCInfo(lcBackend).noquote() << "remote configuration found at" << source.url;
            co_return document;
        } catch (const TaskCancelled &) {
            throw; // the owner went: no further relay is tried
        } catch (...) {
            // Without the handler above, a cancellation would land here, be logged as a relay
            // failure and let the loop start the next fetch.
            failure = describeException(std::current_exception());
        }
        if (failure)
            logRelayFailure(*failure);
    }
    co_return std::nullopt;
}

QCoro::Task<DomainSelection> selectReachableDomain(RemoteConfigDocument document, QStringList candidates,
                                                   HeartbeatProbe heartbeat)
{
    QStringList hosts;
    if (document.domains) {
        for (const ApiDomain &domain : *document.domains) {
            const QString host = domain.actual.trimmed();
            // Repeats are dropped so that a host that does not answer is probed only once. The
            // comparison is made after trimming and is case-sensitive.
            if (host.isEmpty() || hosts.contains(host))
                continue;
            if (!isBareHost(host)) {
                qCWarning(lcBackend).noquote() << "API host skipped: not a bare host name";
                continue;
            }
            hosts.append(host);
        }
    }
    // Hosts are probed one at a time and the first success returns, so the document's order is its
    // order of preference and later hosts are not contacted.
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        auto probe = heartbeat(hosts[i]);
        const bool up = co_await std::move(probe);
        if (!up)
            continue;
        // With hosts a, b, c and b answering, i is 1 and the result is b, a, c. For the last host
        // the second mid() is simply empty.
        QStringList ordered{hosts[i]};
        ordered += hosts.mid(0, i);
        ordered += hosts.mid(i + 1);
        co_return DomainSelection{ordered, true};
    }
    // The document's hosts are left out here: when none of them answers, or it names none, the
    // hosts known before the refresh stay in use.
    co_return DomainSelection{candidates, false};
}

EndpointActualizer::EndpointActualizer(Deps deps) : m_deps(std::move(deps))
{
    // ActualizationSettings leaves nowMs empty by default, so with those settings the clock comes
    // from here. Later code calls nowMs without testing it.
    if (!m_deps.nowMs)
        m_deps.nowMs = []() { return QDateTime::currentMSecsSinceEpoch(); };
}

bool EndpointActualizer::isActualizationFresh() const
{
    // A stamp that is not an integer reads as absent: refresh.
    const std::optional<qint64> updatedAt = m_deps.settings->getInt(settings_keys::actualizationUpdatedAt);
    if (!updatedAt)
        return false;
    // Six hours are 21600000 ms: an age of 21599999 is still fresh, 21600000 is not.
    const qint64 age = m_deps.nowMs() - *updatedAt;
    return age < std::chrono::duration_cast<std::chrono::milliseconds>(kActualizationFreshFor).count();
}

// The object must be owned by a shared_ptr, since shared_from_this() throws std::bad_weak_ptr
// otherwise. `force` skips only the time stamp test; it does not start a second refresh beside a
// running one.
QCoro::Task<bool> EndpointActualizer::actualize(bool force)
{
    if (!force && isActualizationFresh())
        return readyWith(true);
    // The refresh holds the actualizer until it ends, so a rebuilt provider
    // never leaves a refresh running on a destroyed object.
    return m_inFlight.run([self = shared_from_this()]() { return run(self); });
}

// Static, with the owner as a parameter: the coroutine frame then holds its own reference, which
// keeps `deps` and `settings` below valid across each co_await.
QCoro::Task<bool> EndpointActualizer::run(std::shared_ptr<EndpointActualizer> self)
{
    const Deps &deps = self->m_deps;
    SettingsStore &settings = *deps.settings;
    const QStringList candidates = readCandidates(settings, deps.config);
    const std::optional<RemoteConfigDocument> cached = readCachedDocument(settings);

    auto fetch = fetchFirstValidConfig(buildRelaySources(cached, candidates, deps.builtInSources), deps.fetchBytes);
    const std::optional<RemoteConfigDocument> document = co_await std::move(fetch);
    // Nothing has been written at this point, so the cached hosts, document and time stamp stay as
    // they were, and a failed search does not count as a refresh.
    if (!document) {
        qCWarning(lcBackend).noquote() << "actualization found no remote configuration";
        co_return false;
    }

    auto select = selectReachableDomain(*document, candidates, deps.heartbeat);
    const DomainSelection selection = co_await std::move(select);

    // The hosts, then the document, then the time: each write saved before the next.
    OrderedJson hosts = OrderedJson::array();
    for (const QString &host : selection.hosts)
        hosts.push_back(host.toStdString());
    // The list is stored as JSON text in one string setting, for example ["b","a","c"], with the
    // preferred host first.
    auto saveHosts = save(settings.setString(settings_keys::actualizationDomains, QString::fromStdString(hosts.dump())),
                          settings_keys::actualizationDomains.name);
    co_await std::move(saveHosts);
    auto saveBlob = save(
        settings.setString(settings_keys::actualizationBlob, QString::fromStdString(document->toJson().dump())),
        settings_keys::actualizationBlob.name);
    co_await std::move(saveBlob);
    // The stamp goes last because isActualizationFresh looks at nothing else. If an earlier save
    // throws, the old stamp stays and does not vouch for a half-written cache.
    auto saveTime = save(settings.setInt(settings_keys::actualizationUpdatedAt, deps.nowMs()),
                         settings_keys::actualizationUpdatedAt.name);
    co_await std::move(saveTime);

    // Reached only after all three saves succeeded, so what is published is also what the cache
    // holds. It runs without a reachable host too; the configuration then carries the earlier
    // candidates.
    if (deps.onConfig)
        deps.onConfig(buildRemoteConfig(selection.hosts, deps.config, document));
    qCInfo(lcBackend).noquote() << "actualization done; API host" << selection.hosts.value(0)
                                << (selection.reachable ? "answers" : "unreachable");
    co_return selection.reachable;
}

// ------------------------------------------------------------------ providers

const Provider<ActualizationSettings> actualizationSettingsProvider("actualizationSettingsProvider",
                                                                    [](Ref) { return ActualizationSettings{}; });

const Provider<std::shared_ptr<EndpointActualizer>>
    endpointActualizerProvider("endpointActualizerProvider", [](Ref ref) {
        EndpointActualizer::Deps deps;
        deps.settings = ref.read(settingsStoreProvider);
        deps.config = ref.read(appConfigProvider);
        const ActualizationSettings settings = ref.read(actualizationSettingsProvider);
        ProviderContainer *container = &ref.container();
        // The probes belong to the container: it ends them when it goes.
        const ScopeGuard owner = container->tasks().guard();
        // The probe settings are captured by value, because the local `settings` ends with this
        // function while the callbacks live on in the actualizer.
        deps.fetchBytes = [owner, probes = settings.probes](QString url) {
            return fetchRelayBytes(owner, std::move(url), probes);
        };
        deps.heartbeat = [owner, probes = settings.probes](QString host) {
            return checkHeartbeat(owner, std::move(host), probes);
        };
        // run() keeps the actualizer alive by itself, so onConfig may be called late. The token
        // stops it from using the raw container pointer once the container is gone.
        std::weak_ptr<void> alive = container->aliveToken();
        deps.onConfig = [container, alive](RemoteConfig config) {
            if (!alive.expired())
                container->read(remoteConfigProvider)->setState(std::move(config));
        };
        deps.nowMs = settings.nowMs;
        deps.builtInSources = settings.builtInSources;
        return std::make_shared<EndpointActualizer>(std::move(deps));
    });

QCoro::Task<> actualizationStartupTask(ProviderContainer &container)
{
    const auto settings = container.read(settingsStoreProvider);
    const auto actualizer = container.read(endpointActualizerProvider);
    // Not a text (a hand-edited file) reads as absent.
    const std::optional<OrderedJson> cached = settings->readJsonMap(settings_keys::actualizationBlob);
    if (!cached) {
        // First launch: nothing to start with but what a relay delivers.
        auto refresh = actualizer->actualize();
        const bool reached = co_await std::move(refresh);
        if (!reached)
            throw StartupStateError(kFirstLaunchUnreachableMessage);
        co_return;
    }
    // The refresh result is dropped here: a cached document exists, so an unreachable API does not
    // stop this start.
    container.tasks().spawn(QStringLiteral("actualization at start-up"),
                            [actualizer]() -> QCoro::Task<> { co_await actualizer->actualize(); });
}

const Provider<std::shared_ptr<platform::ConnectivityMonitor>>
    connectivityChangesProvider("connectivityChangesProvider", [](Ref) {
        return std::shared_ptr<platform::ConnectivityMonitor>(platform::createConnectivityMonitor());
    });

// Turns a series of connectivity reports into one refresh per return from offline. m_wasOffline
// carries the state between reports and starts false, so a first report of being online triggers
// nothing. For example, the reports none, connected, connected call m_refresh once, at the second.
class ReconnectActualizer {
public:
    ReconnectActualizer(std::shared_ptr<platform::ConnectivityMonitor> monitor, std::function<void()> refresh)
        : m_monitor(std::move(monitor)), m_refresh(std::move(refresh))
    {
        // Naming m_context as the receiver ties the connection to its lifetime. It is declared
        // after m_monitor and m_refresh and so destroyed before them, which means the slot cannot
        // run once those members are gone.
        QObject::connect(m_monitor.get(), &platform::ConnectivityMonitor::connectivityChanged, &m_context,
                         [this](const QList<platform::ConnectionKind> &kinds) { onChange(kinds); });
    }

private:
    void onChange(const QList<platform::ConnectionKind> &kinds)
    {
        // An empty list counts as offline, since any_of finds nothing in it.
        const bool online = std::any_of(kinds.begin(), kinds.end(), [](platform::ConnectionKind kind) {
            return kind != platform::ConnectionKind::none;
        });
        if (online && m_wasOffline)
            m_refresh();
        m_wasOffline = !online;
    }

    std::shared_ptr<platform::ConnectivityMonitor> m_monitor;
    std::function<void()> m_refresh;
    QObject m_context; // ends the connection with this object
    bool m_wasOffline = false;
};

const Provider<std::shared_ptr<ReconnectActualizer>>
    actualizeOnReconnectProvider("actualizeOnReconnectProvider", [](Ref ref) {
        ProviderContainer *container = &ref.container();
        std::weak_ptr<void> alive = container->aliveToken();
        return std::make_shared<ReconnectActualizer>(ref.read(connectivityChangesProvider), [container, alive]() {
            if (alive.expired())
                return;
            // Looked up at each reconnect instead of being held from the start. The refresh is not
            // forced, so a connection that returns while the time stamp is fresh causes no relay
            // traffic.
            const auto actualizer = container->read(endpointActualizerProvider);
            qCInfo(lcBackend) << "network back: refreshing the remote configuration";
            container->tasks().spawn(QStringLiteral("actualization after reconnect"),
                                     [actualizer]() -> QCoro::Task<> { co_await actualizer->actualize(); });
        });
    });

} // namespace norva
