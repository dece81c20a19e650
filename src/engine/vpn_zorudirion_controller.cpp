/*
 * Keeps one picture of the tunnel from what the user asked, what the engine's state events say and
 * what status calls answer. move() changes the link, reports change m_engineState, and republish()
 * derives the shown state from both and sets the timers. One operation runs at a time; a request
 * made meanwhile waits in m_pendingIntent until finishOperation(). Each start or take-down raises
 * m_attempt, so a coroutine that resumes can tell that its answer belongs to a replaced attempt.
 * Coroutines that touch members after an await first test a QPointer, as the controller may be
 * gone by then.
 */
#include "engine/vpn_zorudirion_controller.h"

#include "core/async.h"
#include "core/qml_bridge.h"
#include "engine/engine_logging.h"
#include "engine/vpn_engine.h"

#include <algorithm>
#include <new>
#include <typeinfo>
#include <variant>

namespace norva {

namespace {

// Errors that are bugs in the client rather than outcomes of a call; they
// pass out of the operation instead of becoming a failure.
bool isProgrammingError(const std::exception_ptr &error)
{
    // `error` must hold an exception. std::logic_error takes in its subclasses, such as the
    // std::out_of_range of a bad at(); the three types after it derive from std::exception
    // directly and need handlers of their own.
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error &) {
        return true;
    } catch (const std::bad_cast &) {
        return true;
    } catch (const std::bad_function_call &) {
        return true;
    } catch (const std::bad_variant_access &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The category's lines are redacted on their way into the app log.
void logError(const QString &text)
{
    qCCritical(lcEngine).noquote() << text;
}

} // namespace

VpnZorudirionController::VpnZorudirionController(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    if (!m_deps.clock)
        m_deps.clock = []() { return QDateTime::currentDateTime(); };
    m_watch = new StatusWatch(
        m_deps.timings.pollInterval, m_deps.timings.healthInterval, [this]() { return pollWhileZorudiring(); },
        [this]() { return checkHealth(); }, this);
    m_secrets = new SecretsHold(m_deps.redactor, m_deps.timings.secretsHold, this);
    // Single shot, because onDeadlineTimer() sets the next run itself when it needs one.
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this]() { onDeadlineTimer(); });
}

VpnZorudirionController::~VpnZorudirionController() = default;

VpnZorudirionController *VpnZorudirionController::create(QQmlEngine *, QJSEngine *engine)
{
    return qmlSingleton(vpnZorudirionProvider, engine);
}

void VpnZorudirionController::start()
{
    // A live connection marks the controller as started, so a second call does nothing.
    if (m_engineEvents || !m_deps.engine)
        return;
    // Connected before the status is asked for: the streams buffer nothing, so a state published
    // between the two steps would be lost the other way round.
    m_engineEvents = connect(m_deps.engine.get(), &VpnEngine::stateStream, this,
                             [this](VpnZorudirionState state) { onEngineState(state); });
    // Set before the task is spawned, so a connect asked for from here on is held until the
    // service has answered.
    m_checking = true;
    tasksOf(this).spawn(QStringLiteral("adopt running tunnel"), [this]() { return adoptRunningTunnel(); });
}

// ------------------------------------------------------------------ state

VpnZorudirionState VpnZorudirionController::deriveState(VpnZorudirionState engineState, Goal linkGoal,
                                                        bool awaitingEngine)
{
    // The order of the tests matters. An error shows whatever the goal is, and a goal of down
    // hides a tunnel the engine still reports. A reconnect over a running tunnel has
    // awaitingEngine true and engineState connected, which gives reconnecting; a first connect has
    // engineState disconnected and gives connecting.
    if (engineState == VpnZorudirionState::error)
        return VpnZorudirionState::error;
    if (linkGoal == Goal::down)
        return VpnZorudirionState::disconnected;
    if (awaitingEngine)
        return engineState == VpnZorudirionState::connected ? VpnZorudirionState::reconnecting
                                                            : VpnZorudirionState::connecting;
    return engineState == VpnZorudirionState::connected ? VpnZorudirionState::connected
                                                        : VpnZorudirionState::disconnected;
}

// The whole table of link moves, free of side effects. An event that does not fit the present link
// mostly returns it unchanged, so a late or repeated report moves nothing. `idle` says that no
// operation runs, and counts only for engineConnected after a failed stop.
VpnZorudirionController::Link VpnZorudirionController::nextLink(Link link, LinkEvent event, bool idle)
{
    switch (event) {
    case LinkEvent::startBegun:
        return Link::awaitingEngine;
    case LinkEvent::startRefused:
        // Up means here that no start is awaited, not that traffic flows: deriveState() then
        // follows the engine. After a refused first connect that gives disconnected; after a
        // refused reconnect the old tunnel, if the engine still has it connected, is shown as
        // connected again.
        return link == Link::awaitingEngine ? Link::up : link;
    case LinkEvent::engineConnected:
        if (link == Link::awaitingEngine)
            return Link::up;
        // The last stop failed and the service, reachable again, reports the
        // tunnel up: it is shown as the running tunnel it is (as one found at
        // start), not as "disconnected" while it carries traffic.
        if (link == Link::stopFailed && idle)
            return Link::up;
        return link;
    case LinkEvent::runningFound:
        return link == Link::down || link == Link::stopFailed ? Link::up : link;
    case LinkEvent::engineDown:
        // A start that is awaited outlives a disconnected report, which may still be about the
        // tunnel being replaced. A refusal, an error or the deadline ends the wait instead.
        return link == Link::up ? Link::down : link;
    case LinkEvent::takenDown:
        // Until a stop goes through, the tunnel may still run.
        return link == Link::stopFailed ? Link::stopFailed : Link::down;
    case LinkEvent::stopFailed:
        return Link::stopFailed;
    case LinkEvent::stopWentThrough:
        return link == Link::stopFailed ? Link::down : link;
    }
    return link;
}

void VpnZorudirionController::move(LinkEvent event)
{
    // Changes the link alone. The shown state and the timers follow at the caller's next
    // republish(), after m_engineState has been set too.
    m_link = nextLink(m_link, event, m_operation == Operation::none);
}

void VpnZorudirionController::republish()
{
    const VpnZorudirionState next = deriveState(m_engineState, linkGoal(), awaitingEngine());
    const bool changed = next != m_state;
    m_state = next;
    // Runs even when the shown state stays the same, since the link can move beneath it: from up
    // to down with the engine disconnected, both show as disconnected. It comes before the signal,
    // so receivers find the timers already in step.
    updateTimers();
    if (changed)
        Q_EMIT stateChanged();
}

void VpnZorudirionController::updateTimers()
{
    if (awaitingEngine()) {
        // The deadline belongs to the attempt and is not renewed here: republish() can run many
        // times during one wait, and a fresh deadline each time would put off the timeout without
        // end.
        if (!m_deadline) {
            m_deadline = now().addMSecs(m_deps.timings.connectTimeout.count());
            armDeadlineTimer();
        }
        m_watch->setMode(StatusWatch::Mode::poll);
        return;
    }
    m_deadline.reset();
    m_deadlineTimer.stop();
    const bool connected = m_link == Link::up && m_engineState == VpnZorudirionState::connected;
    m_watch->setMode(connected ? StatusWatch::Mode::health : StatusWatch::Mode::idle);
}

void VpnZorudirionController::beginZorudir(bool skipStaleCheck)
{
    ++m_attempt;
    move(LinkEvent::startBegun);
    // A reconnect leaves this empty, which turns isStaleStatus() off: a status that still carries
    // the earlier tunnel's time then counts as connected.
    m_attemptStartedAt = skipStaleCheck ? std::nullopt : std::optional<QDateTime>(now());
    // Replaces the deadline of an earlier attempt, so a reconnect begun while still waiting gets
    // the full connectTimeout.
    m_deadline = now().addMSecs(m_deps.timings.connectTimeout.count());
    armDeadlineTimer();
    // deriveState() tests for an error first, so an old one left here would hide the new attempt.
    if (m_engineState == VpnZorudirionState::error)
        m_engineState = VpnZorudirionState::disconnected;
    // The start registers its own secrets; the old ones are replaced then.
    m_secrets->cancel();
    republish();
}

void VpnZorudirionController::endWaiting()
{
    move(LinkEvent::startRefused);
    republish();
}

void VpnZorudirionController::setConnectedAt(std::optional<QDateTime> time)
{
    if (time == m_connectedAt)
        return;
    m_connectedAt = std::move(time);
    Q_EMIT connectedAtChanged();
}

void VpnZorudirionController::markZorudiredAt(const std::optional<QDateTime> &time)
{
    // The first time known for a connection stays. If a state event set 12:00:05 and a poll then
    // answers 12:00:03, 12:00:05 is kept, and a reconnect with no disconnected report in between
    // keeps the old time as well.
    if (m_connectedAt)
        return;
    setConnectedAt(time ? *time : now());
}

bool VpnZorudirionController::isStaleStatus(const std::optional<QDateTime> &since) const
{
    // With an attempt begun at 10:00:00, a tunnel up since 09:40:00 is the previous one and stale,
    // while 10:00:02 or exactly 10:00:00 is not. A status without a time cannot be judged and
    // passes as not stale.
    return since && m_attemptStartedAt && *since < *m_attemptStartedAt;
}

// Step 1 of disconnect, logout (asError false) and failAndStop (true).
void VpnZorudirionController::goDown(bool asError)
{
    // Raised before endChecking() below releases the held connects: they compare this number when
    // they resume, and a changed one makes them drop out instead of starting a tunnel the user has
    // just taken down.
    ++m_attempt;
    m_operation = Operation::stopping;
    m_requestedGoal = Goal::down;
    move(LinkEvent::takenDown);
    if (asError)
        m_engineState = VpnZorudirionState::error;
    setConnectedAt(std::nullopt);
    republish();
    // The user (or a failure) took the tunnel down: whatever the service
    // says about the tunnel that ran before no longer decides anything.
    endChecking();
}

void VpnZorudirionController::onEngineState(VpnZorudirionState state)
{
    if (state == VpnZorudirionState::disconnected || state == VpnZorudirionState::error) {
        // Remembers that the tunnel went down while the stop was still under way. The report comes
        // before holdUntilDown() is called, so without this mark the hold would wait for a report
        // that has already passed. It stands ahead of the switch because a disconnected report
        // after an error returns early there.
        if (m_operation == Operation::stopping)
            m_operation = Operation::stoppingTunnelDown;
        m_secrets->tunnelDown();
    }

    switch (state) {
    case VpnZorudirionState::connected:
        move(LinkEvent::engineConnected);
        m_engineState = VpnZorudirionState::connected;
        markZorudiredAt(now());
        break;
    case VpnZorudirionState::disconnected:
        // An engine that failed usually reports disconnected next. The error stays on show until a
        // new start, or a stop that goes through after a failed one, clears it.
        if (m_engineState == VpnZorudirionState::error)
            return;
        m_engineState = VpnZorudirionState::disconnected;
        setConnectedAt(std::nullopt);
        move(LinkEvent::engineDown);
        break;
    case VpnZorudirionState::error:
        m_engineState = VpnZorudirionState::error;
        // Unlike a disconnected report, an error also ends a start that is awaited: the link goes
        // down and updateTimers() drops the deadline.
        move(LinkEvent::takenDown);
        setConnectedAt(std::nullopt);
        break;
    case VpnZorudirionState::connecting:
    case VpnZorudirionState::reconnecting:
        // The link is left alone; these two states only tell how far the engine has got.
        m_engineState = state;
        break;
    }
    republish();
}

QCoro::Task<> VpnZorudirionController::adoptRunningTunnel()
{
    QPointer<VpnZorudirionController> self(this);
    const quint64 attempt = m_attempt;
    auto engine = m_deps.engine;
    const ScopeGuard owner = tasksOf(this).guard();
    // A status that was not answered (a busy or slow service) says nothing
    // about the tunnel: the first status the service does give decides,
    // however late it comes. Until then it is asked again, with growing
    // pauses, unless the user acts first.
    std::chrono::milliseconds pause = m_deps.timings.pollInterval;
    for (;;) {
        std::optional<VpnStatus> status;
        try {
            // A throw counts as no answer: `status` stays empty and the loop asks again.
            status = co_await engine->answeredStatus();
        } catch (...) {
        }
        if (!self)
            co_return;
        if (attempt != m_attempt) {
            endChecking(); // the user took the tunnel down meanwhile
            co_return;
        }
        if (status) {
            // The goal can be up already, through a connected event or a start, and then the
            // answer changes nothing. Otherwise the link must move before endChecking(), because a
            // held connect reads the goal to learn that a running tunnel was adopted.
            if (status->running && linkGoal() == Goal::down) {
                move(LinkEvent::runningFound);
                m_engineState = VpnZorudirionState::connected;
                // The service's own time wins over that of a state event
                // seen while the link was down (before this answer came).
                if (status->connectedSince)
                    setConnectedAt(status->connectedSince);
                else
                    markZorudiredAt(std::nullopt);
                republish();
            }
            endChecking();
            co_return;
        }
        if (pause == m_deps.timings.pollInterval)
            qCInfo(lcEngine).noquote() << "The tunnel service gave no status yet; asking again until it does";
        else
            qCDebug(lcEngine).noquote() << "Still no status from the tunnel service; asking again in" << pause.count()
                                        << "ms";
        co_await owner.delay(pause);
        if (!self)
            co_return;
        if (attempt != m_attempt) {
            endChecking();
            co_return;
        }
        // Doubles up to the longer of the two intervals. With a poll interval of 1 s and a health
        // interval of 5 s the pauses are 1, 2, 4, 5 and 5 s.
        pause = std::min(pause * 2, std::max(m_deps.timings.healthInterval, m_deps.timings.pollInterval));
    }
}

void VpnZorudirionController::endChecking()
{
    if (!m_checking)
        return;
    m_checking = false;
    // The list is emptied before the first completion, and m_checking is already false, so a
    // connect that resumes finds neither a list being walked nor a check still open.
    for (SharedCompletion<bool> &held : std::exchange(m_heldConnects, {}))
        held.complete(true);
    Q_EMIT checkingChanged();
}

QCoro::Task<VpnZorudirionController::HeldConnect> VpnZorudirionController::holdWhileChecking()
{
    QPointer<VpnZorudirionController> self(this);
    const quint64 attempt = m_attempt;
    SharedCompletion<bool> decided;
    m_heldConnects.push_back(decided);
    // Bounds the wait: the check itself may go on asking without end, but a held connect gives up
    // after connectTimeout and reports a failure.
    QTimer::singleShot(m_deps.timings.connectTimeout, this, [decided]() mutable { decided.complete(false); });
    // Ends with TaskCancelled when the controller goes.
    const ScopeGuard owner = tasksOf(this).guard();
    auto waiting = owner.wait(decided);
    const bool checked = co_await std::move(waiting);
    if (!self)
        co_return HeldConnect::dropped;
    if (!checked) {
        // Takes out the entries that have timed out, this one among them, so that endChecking() is
        // left with the connects still waiting.
        std::erase_if(m_heldConnects, [](const SharedCompletion<bool> &held) { return held.isDone(); });
        qCWarning(lcEngine) << "Connect not made: the tunnel service has not yet said whether a tunnel runs";
        co_return HeldConnect::unanswered;
    }
    // A newer action (a disconnect, a logout) replaced this one, or a
    // tunnel found running was adopted.
    co_return attempt == m_attempt &&linkGoal() == Goal::down ? HeldConnect::run : HeldConnect::dropped;
}

// ------------------------------------------------------------- operations

QCoro::Task<MaybeFailure> VpnZorudirionController::zorudir()
{
    if (m_checking) {
        // Until the service has said whether a tunnel runs, a start could
        // start it a second time.
        QPointer<VpnZorudirionController> self(this);
        const HeldConnect held = co_await holdWhileChecking();
        if (!self || held == HeldConnect::dropped)
            co_return std::nullopt;
        if (held == HeldConnect::unanswered)
            co_return MaybeFailure(VpnFailure());
    }
    // Tested after the hold, since another operation may have begun during it.
    if (busy()) {
        // There is one slot and the latest request wins: connect, then disconnect, pressed during
        // a start leave only the disconnect. The caller gets no failure, as the queued run reports
        // none back.
        m_pendingIntent = Intent::connect;
        co_return std::nullopt;
    }
    co_return co_await runStart(false);
}

QCoro::Task<MaybeFailure> VpnZorudirionController::reconnect()
{
    if (busy()) {
        m_pendingIntent = Intent::reconnect;
        co_return std::nullopt;
    }
    co_return co_await runStart(true);
}

QCoro::Task<MaybeFailure> VpnZorudirionController::disconnect()
{
    if (busy()) {
        m_pendingIntent = Intent::disconnect;
        co_return std::nullopt;
    }
    co_return co_await runDisconnect();
}

QCoro::Task<> VpnZorudirionController::logout()
{
    if (busy()) {
        m_pendingIntent = Intent::logout;
        co_return;
    }
    co_await runLogout();
}

// No stop is sent before the new start of a reconnect: the service is
// simply given the new configuration.
QCoro::Task<MaybeFailure> VpnZorudirionController::runStart(bool reconnecting)
{
    QPointer<VpnZorudirionController> self(this);
    m_operation = Operation::starting;
    m_requestedGoal = Goal::up;
    // Passing `reconnecting` skips the stale check for a reconnect only.
    beginZorudir(reconnecting);
    MaybeFailure result;
    std::exception_ptr thrown;
    std::optional<VpnStartRequest> request;
    if (reconnecting) {
        // A reconnect builds its request before the engine is touched. If that fails, the running
        // tunnel has not been disturbed and endWaiting() brings back its state.
        try {
            // The builder is copied into this coroutine's frame: if it is a coroutine lambda, its
            // captures must outlive the await even when the controller does not.
            StartRequestBuilder build = m_deps.buildRequest;
            request = co_await build();
        } catch (const AppFailure &failure) {
            result = failure;
        } catch (const TaskCancelled &) {
            throw; // the container went: no failure, nothing to finish
        } catch (...) {
            if (isProgrammingError(std::current_exception())) {
                // Kept rather than thrown here, so that finishOperation() still runs and the
                // controller does not stay busy; it is rethrown at the end.
                thrown = std::current_exception();
            } else if (self) {
                logError(QStringLiteral("VPN reconnect prefetch failed: ")
                         + describeException(std::current_exception()));
                result = VpnFailure();
            }
        }
        if (!self)
            co_return result;
    }
    if (!result && !thrown) {
        try {
            result = co_await startEngine(std::move(request));
        } catch (const TaskCancelled &) {
            throw;
        } catch (...) {
            thrown = std::current_exception();
        }
        if (!self)
            co_return result;
    }
    // Without a failure the service has merely taken the request. The link goes on waiting until a
    // state event or a poll reports the tunnel up, or the deadline passes.
    if (result)
        endWaiting();
    finishOperation();
    if (thrown)
        std::rethrow_exception(thrown);
    co_return result;
}

QCoro::Task<MaybeFailure> VpnZorudirionController::runDisconnect()
{
    QPointer<VpnZorudirionController> self(this);
    // The tunnel is shown as down before the service is asked, so the user sees the effect at
    // once; a failed stop corrects that below.
    goDown(false);
    MaybeFailure result;
    std::exception_ptr thrown;
    try {
        co_await stopEngine();
    } catch (...) {
        if (isProgrammingError(std::current_exception()))
            thrown = std::current_exception();
        else if (self)
            result = failureFor(std::current_exception(), QStringLiteral("VPN stop failed"));
    }
    if (!self)
        co_return result;
    if (result || thrown) {
        // The tunnel may still run: never show that as disconnected.
        move(LinkEvent::stopFailed);
        // The error makes the failed stop visible, and Link::stopFailed remembers it. On the next
        // disconnect takenDown keeps that link, which is how the branch below knows that an
        // earlier stop had failed.
        m_engineState = VpnZorudirionState::error;
        republish();
    } else if (m_link == Link::stopFailed) {
        // A stop after a failed one went through: the tunnel is down.
        move(LinkEvent::stopWentThrough);
        m_engineState = VpnZorudirionState::disconnected;
        republish();
    }
    finishOperation();
    if (thrown)
        std::rethrow_exception(thrown);
    co_return result;
}

QCoro::Task<> VpnZorudirionController::runLogout()
{
    QPointer<VpnZorudirionController> self(this);
    goDown(false);
    auto engine = m_deps.engine;
    try {
        // A failure is logged and goes no further: signing out carries on, and the secrets are put
        // on hold either way.
        co_await engine->removeProfile();
    } catch (...) {
        if (self)
            logError(QStringLiteral("removeProfile (logout) failed: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    // True when the tunnel is already known to be down, by a report during this call or from
    // before it.
    m_secrets->holdUntilDown(m_operation == Operation::stoppingTunnelDown
                             || m_engineState == VpnZorudirionState::disconnected);
    finishOperation();
}

QCoro::Task<> VpnZorudirionController::failAndStop()
{
    QPointer<VpnZorudirionController> self(this);
    // Shows the error from the start, and it stays after the stop: finishOperation() does not
    // touch m_engineState.
    goDown(true);
    try {
        co_await stopEngine();
    } catch (...) {
        if (self)
            logError(QStringLiteral("VPN stop failed: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    finishOperation();
}

void VpnZorudirionController::startFailAndStop()
{
    tasksOf(this).spawn(QStringLiteral("VPN fail and stop"), [this]() { return failAndStop(); });
}

QCoro::Task<MaybeFailure> VpnZorudirionController::startEngine(std::optional<VpnStartRequest> prefetched)
{
    QPointer<VpnZorudirionController> self(this);
    auto engine = m_deps.engine;
    try {
        VpnStartRequest request;
        // A reconnect brings its request along; a plain connect builds it here. An empty result
        // means that engine->start() returned without a failure.
        if (prefetched) {
            request = std::move(*prefetched);
        } else {
            StartRequestBuilder build = m_deps.buildRequest;
            request = co_await build();
        }
        co_await engine->start(std::move(request));
        co_return std::nullopt;
    } catch (const AppFailure &failure) {
        co_return MaybeFailure(failure);
    } catch (const TaskCancelled &) {
        throw; // the owner went: no failure to show
    } catch (...) {
        // Passes to runStart(), which ends the operation before throwing it on.
        if (isProgrammingError(std::current_exception()))
            throw;
        if (!self)
            co_return MaybeFailure(VpnFailure());
        co_return MaybeFailure(failureFor(std::current_exception(), QStringLiteral("VPN connect failed unexpectedly")));
    }
}

QCoro::Task<> VpnZorudirionController::stopEngine()
{
    QPointer<VpnZorudirionController> self(this);
    auto engine = m_deps.engine;
    // A failure passes on: the secrets stay registered and the backend is not told.
    co_await engine->stop();
    if (!self)
        co_return;
    m_secrets->holdUntilDown(m_operation == Operation::stoppingTunnelDown
                             || m_engineState == VpnZorudirionState::disconnected);
    DisconnectReporter report = m_deps.reportDisconnect;
    if (!report)
        co_return;
    // Spawned on its own, so the disconnect does not wait for the backend; a failed report is
    // logged and leaves the stop a success.
    tasksOf(this).spawn(QStringLiteral("notify disconnect"), [report]() -> QCoro::Task<> {
        try {
            co_await report();
        } catch (...) {
            if (!isCancellation(std::current_exception()))
                qCWarning(lcEngine).noquote()
                    << "notifyDisconnect failed:" << describeException(std::current_exception());
        }
    });
}

void VpnZorudirionController::finishOperation()
{
    // Cleared first, because the queued operation must begin from idle and nextLink() is told
    // whether one runs.
    m_operation = Operation::none;
    republish();
    // The slot is emptied before the intent is acted on, so a request made during the next
    // operation is kept for that one's end.
    const std::optional<Intent> intent = std::exchange(m_pendingIntent, std::nullopt);
    if (!intent)
        return;
    switch (*intent) {
    // A reconnect or logout runs whatever came before. Connect and disconnect run only if the
    // operation just ended aimed the other way: a connect pressed during a start is dropped, one
    // pressed during a stop is carried out.
    case Intent::reconnect:
        tasksOf(this).spawn(QStringLiteral("VPN reconnect"), [this]() -> QCoro::Task<> { co_await runStart(true); });
        break;
    case Intent::logout:
        tasksOf(this).spawn(QStringLiteral("VPN logout"), [this]() { return runLogout(); });
        break;
    case Intent::connect:
        if (m_requestedGoal == Goal::down)
            tasksOf(this).spawn(QStringLiteral("VPN connect"), [this]() -> QCoro::Task<> { co_await runStart(false); });
        break;
    case Intent::disconnect:
        if (m_requestedGoal == Goal::up)
            tasksOf(this).spawn(QStringLiteral("VPN disconnect"),
                                [this]() -> QCoro::Task<> { co_await runDisconnect(); });
        break;
    }
}

// ------------------------------------------------------------------ ticks

QCoro::Task<> VpnZorudirionController::pollWhileZorudiring()
{
    if (!awaitingEngine())
        co_return;
    // The deadline is tested before the status is asked for, so a service that never answers
    // cannot hold the attempt open.
    if (m_deadline && !(now() < *m_deadline)) {
        onZorudirTimeout();
        co_return;
    }
    QPointer<VpnZorudirionController> self(this);
    const quint64 attempt = m_attempt;
    const std::optional<VpnStatus> status = co_await m_watch->askStatus(m_deps.engine, StatusWatch::Mode::poll);
    // An answer for an attempt that has since been replaced tells nothing.
    if (!self || !status || attempt != m_attempt || !awaitingEngine())
        co_return;
    if (status->error) {
        // While an operation runs, the error is passed over; a later tick meets it again if it
        // lasts.
        if (!busy())
            startFailAndStop();
    } else if (status->running && !isStaleStatus(status->connectedSince)) {
        // Does the work of a connected event, in case the poll learns of it first. A stale status
        // does not get here, so the previous tunnel is not taken for the new one.
        m_engineState = VpnZorudirionState::connected;
        move(LinkEvent::engineConnected);
        markZorudiredAt(status->connectedSince);
        republish();
    }
}

void VpnZorudirionController::armDeadlineTimer()
{
    if (!m_deadline) {
        m_deadlineTimer.stop();
        return;
    }
    // A deadline already past gives 0 and fires at once. The cap of one day keeps the value within
    // int; if the timer fires early, onDeadlineTimer() arms it again for the rest.
    m_deadlineTimer.start(static_cast<int>(std::clamp<qint64>(now().msecsTo(*m_deadline), 0, 24 * 3600 * 1000)));
}

void VpnZorudirionController::onDeadlineTimer()
{
    if (!awaitingEngine() || !m_deadline)
        return;
    if (now() < *m_deadline) {
        armDeadlineTimer(); // the clock was moved back
        return;
    }
    if (busy()) {
        // The operation's own end decides; look again a poll interval later
        // (the poll tick, when it runs, may act first).
        m_deadlineTimer.start(m_deps.timings.pollInterval);
        return;
    }
    onZorudirTimeout();
}

void VpnZorudirionController::onZorudirTimeout()
{
    if (busy())
        return; // the next tick tries again
    // Whole seconds, rounded down: a limit of 2500 ms is logged as 2s.
    qCWarning(lcEngine).noquote()
        << QStringLiteral("VPN connect timed out after %1s")
               .arg(std::chrono::duration_cast<std::chrono::seconds>(m_deps.timings.connectTimeout).count());
    startFailAndStop();
}

QCoro::Task<> VpnZorudirionController::checkHealth()
{
    if (m_link != Link::up || busy() || m_engineState != VpnZorudirionState::connected)
        co_return;
    QPointer<VpnZorudirionController> self(this);
    const quint64 attempt = m_attempt;
    const std::optional<VpnStatus> status = co_await m_watch->askStatus(m_deps.engine, StatusWatch::Mode::health);
    // Starts and take-downs both raise m_attempt, so an unchanged number also says that no
    // operation has begun since the question was sent.
    if (!self || !status || attempt != m_attempt)
        co_return;
    if (status->error) {
        startFailAndStop();
    } else if (!status->running) {
        // The tunnel has ended by itself, so there is nothing to stop: the link goes down and the
        // state becomes disconnected without an error.
        m_engineState = VpnZorudirionState::disconnected;
        move(LinkEvent::engineDown);
        setConnectedAt(std::nullopt);
        republish();
    }
}

// ------------------------------------------------------------ restart prompt

QCoro::Task<> VpnZorudirionController::confirmAndReconnect(QPointer<QObject> context,
                                                           std::function<QCoro::Task<bool>()> ask,
                                                           std::function<void(const AppFailure &)> showFailure)
{
    if (m_state != VpnZorudirionState::connected || !ask)
        co_return;
    QPointer<VpnZorudirionController> self(this);
    const bool restart = co_await ask();
    // The question can stay open for long, so both the asking object and the controller may have
    // gone before the answer.
    if (!restart || !context || !self)
        co_return;
    const MaybeFailure failure = co_await reconnect();
    // A reconnect that was only queued returns no failure, so nothing is shown for it here.
    if (failure && context && showFailure)
        showFailure(*failure);
}

// ----------------------------------------------------------------- helpers

AppFailure VpnZorudirionController::failureFor(const std::exception_ptr &error, const QString &where)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure &failure) {
        return failure;
    } catch (...) {
    }
    const AppFailure mapped = mapToFailure(error);
    // Failures of a known kind go to the caller unlogged. An unknown one is logged with `where`,
    // since the general VpnFailure put in its place keeps none of its details.
    if (mapped.kind() != FailureKind::unknown)
        return mapped;
    logError(where + QStringLiteral(": ") + describeException(error));
    return VpnFailure();
}

} // namespace norva
