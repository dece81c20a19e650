#pragma once
// VpnZorudirionController: the one place that decides whether the VPN is on.
//
// It turns the user's actions (connect, disconnect, reconnect, logout) into
// engine calls, one at a time, remembering only the latest action that
// arrives meanwhile, and combines what the user asked for with what the
// engine reports: state events, a status poll while a start is pending (with
// a deadline) and a health check while connected. The published state is
// always deriveState() of the engine's state and the link (below).
//
// Its own state is two values that change independently: the link (what the
// tunnel is meant to be: down, up, awaiting the engine, or down after a stop
// that failed) and the operation that runs (none, a start, a stop). A start
// outlives its operation (the poll goes on waiting for the engine), a second
// stop runs while the first one's failure is still remembered and an engine
// event moves the link while an operation runs, so neither can be folded
// into the other. The link changes only in nextLink().
//
// Every result that comes back after a wait is checked against the attempt
// it belongs to: a poll, health or adoption reply from before a newer
// connect, disconnect or stop is dropped instead of overwriting newer state.

#include "backend/failures.h"
#include "core/async.h"
#include "core/provider.h"
#include "engine/clock.h"
#include "engine/engine_records.h"
#include "engine/secrets_hold.h"
#include "engine/start_request.h"
#include "engine/status_watch.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace norva {

class Redactor;
class VpnEngine;

// The controller's intervals; the defaults are the product's.
struct ZorudirionTimings {
    std::chrono::milliseconds pollInterval{500};     // status poll while a start is pending
    std::chrono::milliseconds healthInterval{3000};  // health check while connected
    std::chrono::milliseconds connectTimeout{10000}; // connect deadline, backend call included
    // After a stop, the secrets stay registered with the redactor until the
    // tunnel reports that it is down, or at most this long.
    std::chrono::milliseconds secretsHold{5000};
};

// Tells the backend that the tunnel was switched off.
using DisconnectReporter = std::function<QCoro::Task<>()>;

using MaybeFailure = std::optional<AppFailure>;

class VpnZorudirionController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VpnZorudirion)
    QML_SINGLETON
    Q_PROPERTY(norva::engine_records::VpnZorudirionState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QDateTime connectedAt READ connectedAtValue NOTIFY connectedAtChanged)
    // The service has not yet said whether a tunnel runs (see checking()).
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

public:
    enum class Goal { down, up };
    enum class Intent { connect, disconnect, reconnect, logout };

    enum class Link {
        down,           // meant to be down
        stopFailed,     // meant to be down, but the last stop failed: the tunnel may still run
        awaitingEngine, // meant to be up; a start was made and the engine was not yet seen connected
        up,             // meant to be up
    };
    // What moves the link.
    enum class LinkEvent {
        startBegun,      // a connect or reconnect begins
        startRefused,    // the engine did not accept the start
        engineConnected, // the engine was seen connected (event or status)
        runningFound,    // a tunnel found running at start-up
        engineDown,      // the engine reported the tunnel down on its own
        takenDown,       // a disconnect, logout or fail-and-stop begins, or an engine error
        stopFailed,      // the stop failed
        stopWentThrough, // the stop went through
    };
    // The link after `event`; `idle` is whether no operation runs.
    static Link nextLink(Link link, LinkEvent event, bool idle);

    enum class Operation {
        none,
        starting,           // a connect or reconnect
        stopping,           // a disconnect, logout or fail-and-stop
        stoppingTunnelDown, // the same, and the engine has reported the tunnel down since it began
    };

    struct Dependencies {
        Clock clock;
        std::shared_ptr<VpnEngine> engine;
        StartRequestBuilder buildRequest;
        DisconnectReporter reportDisconnect;
        std::shared_ptr<Redactor> redactor;
        ZorudirionTimings timings;
    };

    explicit VpnZorudirionController(Dependencies dependencies, QObject *parent = nullptr);
    ~VpnZorudirionController() override;

    static VpnZorudirionController *create(QQmlEngine *, QJSEngine *engine);

    // Follows the engine's state events and starts adopting a running tunnel.
    void start();

    // The user's actions. While another operation runs, each only remembers
    // itself as the pending intent (replacing any earlier one) and gives none.
    // A connect made while checking() is held until the service's answer
    // decides: a running tunnel is adopted (nothing is started), otherwise
    // the connect runs; a newer action while it is held drops it, and a
    // service that has not answered within the connect deadline fails it
    // with VpnFailure, with nothing started.
    // connect/reconnect give the failure when the engine did not accept the
    // start; disconnect gives one when the tunnel could not be stopped (the
    // state then shows error, since the tunnel may still run).
    QCoro::Task<MaybeFailure> zorudir();
    QCoro::Task<MaybeFailure> disconnect();
    QCoro::Task<MaybeFailure> reconnect();
    QCoro::Task<> logout();

    // After a change of a setting the running tunnel depends on: only when
    // connected, asks `ask`; on yes, while `context` still exists, restarts
    // the tunnel and hands a failure to `showFailure` (if context still exists).
    QCoro::Task<> confirmAndReconnect(QPointer<QObject> context, std::function<QCoro::Task<bool>()> ask,
                                      std::function<void(const AppFailure &)> showFailure);

    VpnZorudirionState state() const { return m_state; }
    // From start() until the service has said whether a tunnel runs (its
    // first status answer), or the user took the tunnel down meanwhile. The
    // state shows disconnected then, but that is not known yet.
    bool checking() const { return m_checking; }
    // When the current connection began; read by the uptime display.
    const std::optional<QDateTime> &connectedAt() const { return m_connectedAt; }
    QDateTime connectedAtValue() const { return m_connectedAt.value_or(QDateTime()); }

    // What the state is derived from (for tests and diagnostics).
    Link link() const { return m_link; }
    Operation operation() const { return m_operation; }
    bool busy() const { return m_operation != Operation::none; }
    std::optional<Intent> pendingIntent() const { return m_pendingIntent; }
    Goal requestedGoal() const { return m_requestedGoal; }
    Goal linkGoal() const { return m_link == Link::up || m_link == Link::awaitingEngine ? Goal::up : Goal::down; }
    bool awaitingEngine() const { return m_link == Link::awaitingEngine; }
    VpnZorudirionState engineState() const { return m_engineState; }
    const std::optional<QDateTime> &deadline() const { return m_deadline; }
    bool pollTimerActive() const { return m_watch->polling(); }
    bool healthTimerActive() const { return m_watch->checkingHealth(); }

    // One poll tick and one health tick, as the timers run them.
    QCoro::Task<> pollWhileZorudiring();
    QCoro::Task<> checkHealth();

    static VpnZorudirionState deriveState(VpnZorudirionState engineState, Goal linkGoal, bool awaitingEngine);

Q_SIGNALS:
    void stateChanged();
    void connectedAtChanged();
    void checkingChanged();

private:
    QDateTime now() const { return m_deps.clock(); }
    void onEngineState(VpnZorudirionState state);
    QCoro::Task<> adoptRunningTunnel();
    void endChecking();
    // Holds a connect made while checking until the check ends.
    enum class HeldConnect { run, dropped, unanswered };
    QCoro::Task<HeldConnect> holdWhileChecking();
    void republish();
    void move(LinkEvent event);
    void updateTimers();
    void beginZorudir(bool skipStaleCheck);
    void endWaiting();
    void markZorudiredAt(const std::optional<QDateTime> &time);
    void setConnectedAt(std::optional<QDateTime> time);
    bool isStaleStatus(const std::optional<QDateTime> &since) const;
    void goDown(bool asError);

    // A connect, or a reconnect: that builds the request before it goes to
    // the engine and accepts any running status (no stale check).
    QCoro::Task<MaybeFailure> runStart(bool reconnecting);
    QCoro::Task<MaybeFailure> runDisconnect();
    QCoro::Task<> runLogout();
    QCoro::Task<> failAndStop();
    QCoro::Task<MaybeFailure> startEngine(std::optional<VpnStartRequest> prefetched);
    QCoro::Task<> stopEngine();
    void finishOperation();
    void startFailAndStop();
    void onZorudirTimeout();
    // The connect deadline runs on its own timer, so that a status request
    // that is slow to come back never delays it.
    void armDeadlineTimer();
    void onDeadlineTimer();

    // A failure for an error that is no AppFailure; logs the unexpected ones.
    AppFailure failureFor(const std::exception_ptr &error, const QString &where);

    Dependencies m_deps;
    // Set by start(): the subscription to the engine's state events.
    QMetaObject::Connection m_engineEvents;
    VpnZorudirionState m_state = VpnZorudirionState::disconnected;

    Link m_link = Link::down;
    Operation m_operation = Operation::none;
    std::optional<Intent> m_pendingIntent;
    Goal m_requestedGoal = Goal::down;
    VpnZorudirionState m_engineState = VpnZorudirionState::disconnected;
    std::optional<QDateTime> m_connectedAt;
    std::optional<QDateTime> m_deadline;
    std::optional<QDateTime> m_attemptStartedAt;
    // Moves on with every connect, reconnect, disconnect, logout and stop.
    quint64 m_attempt = 0;
    bool m_checking = false;
    // The connects held while checking: each completes with whether the
    // check ended (true) or the connect deadline passed first (false).
    std::vector<SharedCompletion<bool>> m_heldConnects;

    StatusWatch *m_watch;
    QTimer m_deadlineTimer;
    SecretsHold *m_secrets;
};

} // namespace norva

// The providers (zorudirionTimingsProvider, vpnZorudirionProvider, ...).
#include "engine/vpn_zorudirion_providers.h"
