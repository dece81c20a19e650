// The connection controller against a scripted engine and a clock the test
// moves. The timers are set far out, so each poll and health tick happens
// exactly where a script says so.

#include "core/app_config.h"
#include "core/qml_bridge.h"
#include "core/redactor.h"
#include "core/startup_providers.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/scripted_engine.h"
#include "support/qml_warnings.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace norva;
using namespace std::chrono_literals;
using Outcome = fakes::ScriptedEngine::Outcome;

namespace {

// Start time of the moving clock. The scripts give connectedAt as milliseconds after it, so a row
// expecting 700 means the controller must hold exactly this time plus 700 ms.
const QDateTime kT0(QDate(2026, 3, 1), QTime(12, 0));

// Holds one controller with the engine, clock, redactor and call log it works on. The engine, the
// request builder and the backend callback append to the same list, so a row can check the order
// of calls across all three.
struct Fixture {
    // The third timing is the connect deadline: scripts pass it by advancing the clock 10000 ms.
    // Passing follow as false leaves start() to the test, which can then set the engine's first
    // status answer before the controller asks for it.
    explicit Fixture(bool follow = true, ZorudirionTimings timings = {1h, 1h, 10s, 1h})
    {
        // The call log and the clock already exist here, because their member initializers run
        // before the constructor body.
        engine = std::make_shared<fakes::ScriptedEngine>(calls);
        redactor = std::make_shared<Redactor>();
        VpnZorudirionController::Dependencies deps;
        // Copies the shared pointer, not the time, so an advance step that changes the pointed-to
        // value is seen at the controller's next reading.
        deps.clock = [clock = this->clock]() { return *clock; };
        deps.engine = engine;
        deps.redactor = redactor;
        // Captures the fixture itself, so the build flags are read at each call and a step can
        // change them between two connects. It also means the fixture must stay where it is while
        // the controller lives.
        deps.buildRequest = [this]() -> QCoro::Task<VpnStartRequest> { return build(); };
        deps.reportDisconnect = [calls = calls]() -> QCoro::Task<> {
            calls->append(QStringLiteral("backend:disconnect"));
            co_return;
        };
        deps.timings = timings;
        controller = std::make_unique<VpnZorudirionController>(std::move(deps));
        if (follow) {
            controller->start(); // follows the engine; nothing runs, so nothing is adopted
            // Drops whatever start() logged, so the expected calls of a row hold only what its own
            // steps caused.
            calls->clear();
        }
    }

    QCoro::Task<VpnStartRequest> build()
    {
        // Logged before any outcome is decided, so a request that fails or is held still shows as
        // "build", and the lack of a following "start" proves the engine was not reached.
        calls->append(QStringLiteral("build"));
        // Waits on the engine's own gate, so the one "release" step frees a held request as well
        // as held engine calls.
        if (holdBuild) {
            auto wait = engine->gate;
            co_await wait.wait();
        }
        // The expected kind of failure: it comes back from the operation as a value and is
        // reported as "vpn".
        if (buildFails)
            throw VpnFailure(QStringLiteral("No server selected"));
        // Stands for a programming error. It is not a VpnFailure, so the controller lets it pass
        // through and runStep records it as "thrown".
        if (buildBug)
            throw std::invalid_argument("bad argument");
        // Reached only when the request can be built. The redactor test relies on this
        // registration to see how long the secret stays masked.
        redactor->setSecretValues({QStringLiteral("gateway-secret.example")});
        VpnStartRequest request;
        request.configuration = QStringLiteral("{}");
        co_return request;
    }

    void settle() { test::flushEvents(); }

    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<QDateTime> clock = std::make_shared<QDateTime>(kT0);
    std::shared_ptr<fakes::ScriptedEngine> engine;
    std::shared_ptr<Redactor> redactor;
    // Declared after the engine, redactor, clock and log, so it is destroyed before the fixture
    // lets go of them.
    std::unique_ptr<VpnZorudirionController> controller;
    // No step sets these flags back to false. A script that turns one on keeps it for all its
    // later builds, and the next row starts clean with a new fixture.
    bool holdBuild = false;
    bool buildFails = false;
    bool buildBug = false;
};

// An empty MaybeFailure means success. Kinds that no row expects fall into "other", so an
// unexpected kind fails the comparison instead of passing as a known one.
QString resultText(const MaybeFailure &failure)
{
    if (!failure)
        return QStringLiteral("ok");
    switch (failure->kind()) {
    case FailureKind::vpn:
        return QStringLiteral("vpn");
    case FailureKind::serviceUnavailable:
        return QStringLiteral("serviceUnavailable");
    default:
        return QStringLiteral("other");
    }
}

VpnZorudirionState stateNamed(const QString &name)
{
    return norva::test::enumNamed<VpnZorudirionState>(name);
}

// Runs one script step. Steps ending in "&" start an operation without
// waiting for it (it may be held on the engine's gate).
void runStep(Fixture &f, const QString &step, QString &lastResult)
{
    auto &c = *f.controller;
    // The marker is honoured for connect, reconnect, disconnect and health only. For the other
    // operations it is stripped and the step is still awaited, which is why scripts() handles
    // "poll&" itself.
    const bool detached = step.endsWith(u'&');
    const QString op = detached ? step.chopped(1) : step;
    // QCoro tasks start running when they are created, so the operation has already begun when it
    // arrives here. This helper only decides whether to wait for its end.
    auto operation = [&](QCoro::Task<MaybeFailure> task) {
        if (detached) {
            // A detached step leaves lastResult alone, so a row whose operations are all detached
            // expects "-". The task is move-only; holding it through a shared pointer keeps the
            // lambda copyable.
            spawnDetached(
                op, [t = std::make_shared<QCoro::Task<MaybeFailure>>(std::move(task))]() mutable -> QCoro::Task<> {
                    co_await std::move(*t);
                });
        } else {
            // Only logic errors become "thrown", which covers the invalid_argument from the
            // request builder. Other exceptions leave the step and fail the test.
            try {
                lastResult = resultText(test::runTask(std::move(task), 5s));
            } catch (const std::logic_error &) {
                lastResult = QStringLiteral("thrown");
            }
        }
    };
    // Outcome and status steps change what the engine answers from then on, until another step
    // replaces it. Advancing the clock fires no timer, so a deadline is noticed only at a
    // following "poll". The start time in "status:running-before" is fixed when the step runs, 60
    // s before the clock. An unknown step throws, so a misspelt one cannot pass unnoticed.
    if (op == "connect")
        operation(c.zorudir());
    else if (op == "reconnect")
        operation(c.reconnect());
    else if (op == "disconnect")
        operation(c.disconnect());
    else if (op == "logout")
        test::runTask(c.logout(), 5s);
    else if (op == "poll")
        test::runTask(c.pollWhileZorudiring(), 5s);
    else if (op == "health" && detached)
        spawnDetached(op, [&c]() { return c.checkHealth(); });
    else if (op == "health")
        test::runTask(c.checkHealth(), 5s);
    else if (op.startsWith("event:"))
        f.engine->emitState(stateNamed(op.mid(6)));
    else if (op.startsWith("advance:"))
        *f.clock = f.clock->addMSecs(op.mid(8).toLongLong());
    else if (op == "start:reject")
        f.engine->startOutcome = Outcome::fail;
    else if (op == "start:unavailable")
        f.engine->startOutcome = Outcome::unavailable;
    else if (op == "start:hold")
        f.engine->startOutcome = Outcome::hold;
    else if (op == "start:ok")
        f.engine->startOutcome = Outcome::ok;
    else if (op == "stop:fail")
        f.engine->stopOutcome = Outcome::fail;
    else if (op == "stop:hold")
        f.engine->stopOutcome = Outcome::hold;
    else if (op == "stop:ok")
        f.engine->stopOutcome = Outcome::ok;
    else if (op == "build:fail")
        f.buildFails = true;
    else if (op == "build:bug")
        f.buildBug = true;
    else if (op == "build:hold")
        f.holdBuild = true;
    else if (op == "status:hold")
        f.engine->holdStatus = true;
    else if (op == "status:running")
        f.engine->statusAnswer = {true, std::nullopt, std::nullopt};
    else if (op == "status:running-before")
        f.engine->statusAnswer = {true, f.clock->addSecs(-60), std::nullopt};
    else if (op == "status:down")
        f.engine->statusAnswer = {};
    else if (op == "status:error")
        f.engine->statusAnswer = {false, std::nullopt, QStringLiteral("core crashed")};
    else if (op == "release")
        f.engine->release();
    else
        throw std::invalid_argument("unknown step " + op.toStdString());
    // Lets queued events and detached coroutines go as far as they can, so the next step meets a
    // settled controller.
    f.settle();
}

} // namespace

class TestZorudirionController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scripts_data()
    {
        // The timers column shows which tick the controller relies on in the final state: poll
        // while it waits for the tunnel, health while connected, none otherwise.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("timers"); // "poll", "health" or "-"
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("result");     // of the last awaited operation
        QTest::addColumn<qint64>("connectedAt"); // ms after the start, -1 for none

        // The defaults mean that no awaited operation gave a result and that connectedAt must be
        // empty.
        auto row = [](const char *name, QStringList steps, QString state, QString timers, QString calls,
                      QString result = "-", qint64 connectedAt = -1) {
            QTest::newRow(name) << steps << state << timers << calls << result << connectedAt;
        };
        // From disconnected.
        row("connect waits for the engine", {"connect"}, "connecting", "poll", "build,start", "ok");
        row("state event connected", {"connect", "advance:700", "event:connected"}, "connected", "health",
            "build,start", "ok", 700);
        // The answer carries no start time, so connectedAt is the clock at the poll: 500 ms.
        row("poll finds it running", {"connect", "status:running", "advance:500", "poll"}, "connected", "health",
            "build,start,status", "ok", 500);
        // The tunnel is said to run since 60 s before the clock, but the attempt began at the
        // clock's start. It must belong to something earlier, so the state stays connecting.
        row("poll ignores a tunnel running since before the attempt", {"connect", "status:running-before", "poll"},
            "connecting", "poll", "build,start,status", "ok");
        row("state event error while connecting: no stop", {"connect", "event:error"}, "error", "-", "build,start",
            "ok");
        // Unlike an error event, an error found by asking makes the controller stop the engine and
        // tell the backend.
        row("poll finds an error: stopped", {"connect", "status:error", "poll"}, "error", "-",
            "build,start,status,stop,backend:disconnect", "ok");
        // The limit is inclusive: 10000 ms on a 10 s deadline already ends the attempt. No
        // "status" appears in the calls because the deadline is checked first.
        row("deadline passed: stopped without asking the status", {"connect", "advance:10000", "poll"}, "error", "-",
            "build,start,stop,backend:disconnect", "ok");
        row("start rejected by the service", {"start:reject", "connect"}, "disconnected", "-", "build,start", "vpn");
        row("service unreachable", {"start:unavailable", "connect"}, "disconnected", "-", "build,start",
            "serviceUnavailable");
        row("no server selected ends before the engine", {"build:fail", "connect"}, "disconnected", "-", "build",
            "vpn");
        // The rejected start shows as disconnected, yet the wish to be connected remains, so the
        // later event is accepted. The clock has not moved, hence 0.
        row("failed start keeps the goal: a late connected event shows", {"start:reject", "connect", "event:connected"},
            "connected", "health", "build,start", "vpn", 0);
        // After the exception the attempt still counts as waiting: the first poll asks the status,
        // and the second, past the deadline, stops the engine.
        row("a programming error passes out; the deadline ends the wait",
            {"build:bug", "connect", "poll", "advance:10000", "poll"}, "error", "-",
            "build,status,stop,backend:disconnect", "thrown");
        // From connected.
        row("reconnect waits for the engine again", {"connect", "event:connected", "reconnect"}, "reconnecting", "poll",
            "build,start,build,start", "ok", 0);
        // The tunnel's start time lies before the reconnect, and is accepted here, unlike in a
        // first connect. connectedAt stays 0, not the 5000 ms of the reconnect.
        row("reconnect takes any running status and keeps connectedAt",
            {"connect", "event:connected", "advance:5000", "reconnect", "status:running-before", "poll"}, "connected",
            "health", "build,start,build,start,status", "ok", 0);
        // The failure comes before the engine is called, so there is no second "start" and the old
        // tunnel goes on being shown.
        row("reconnect whose request cannot be built keeps the tunnel",
            {"connect", "event:connected", "build:fail", "reconnect"}, "connected", "health", "build,start,build",
            "vpn", 0);
        // The same old tunnel that a reconnect accepts is refused here, so the poll leaves the
        // state at reconnecting.
        row("connect while connected waits for a fresh tunnel",
            {"connect", "event:connected", "status:running-before", "connect", "poll"}, "reconnecting", "poll",
            "build,start,build,start,status", "ok", 0);
        row("health: not running", {"connect", "event:connected", "status:down", "health"}, "disconnected", "-",
            "build,start,status", "ok");
        row("health: error stops the engine", {"connect", "event:connected", "status:error", "health"}, "error", "-",
            "build,start,status,stop,backend:disconnect", "ok");
        row("state event disconnected", {"connect", "event:connected", "event:disconnected"}, "disconnected", "-",
            "build,start", "ok");
        row("state event error: no stop", {"connect", "event:connected", "event:error"}, "error", "-", "build,start",
            "ok");
        row("disconnect: stop, then the backend", {"connect", "event:connected", "disconnect"}, "disconnected", "-",
            "build,start,stop,backend:disconnect", "ok");
        // The "ok" comes from the connect, since a logout step does not touch the result.
        row("logout: profile removed, backend not told", {"connect", "event:connected", "logout"}, "disconnected", "-",
            "build,start,removeProfile", "ok");
        row("failed stop shows error and tells no backend", {"connect", "event:connected", "stop:fail", "disconnect"},
            "error", "-", "build,start,stop", "vpn");
        row("a stop that goes through after a failed one",
            {"connect", "event:connected", "stop:fail", "disconnect", "stop:ok", "disconnect"}, "disconnected", "-",
            "build,start,stop,stop,backend:disconnect", "ok");
        // The event counts as a new connection: connectedAt is 1000, the clock at the event, not
        // the 0 of the first one.
        row("after a failed stop, a tunnel the service reports up shows as connected",
            {"connect", "event:connected", "stop:fail", "disconnect", "advance:1000", "event:connected"}, "connected",
            "health", "build,start,stop", "vpn", 1000);
        // The second stop is held while the event arrives, and its success afterwards still ends
        // in disconnected. It is detached, so the "vpn" result is from the first, failed stop.
        row("after a failed stop, the tunnel reported up while the next stop runs: that stop decides",
            {"connect", "event:connected", "stop:fail", "disconnect", "stop:hold", "disconnect&", "event:connected",
             "release"},
            "disconnected", "-", "build,start,stop,stop,backend:disconnect", "vpn", 0);
        // From error.
        row("error stays on a disconnected event", {"connect", "event:error", "event:disconnected"}, "error", "-",
            "build,start", "ok");
        // The stop and the backend call both go through, but the error stays visible to the user.
        row("error stays on disconnect", {"connect", "event:error", "disconnect"}, "error", "-",
            "build,start,stop,backend:disconnect", "ok");
        // A connecting event clears the error without counting as an attempt of the controller's
        // own: the state is disconnected and no timer runs.
        row("error left by a connecting event", {"connect", "event:error", "event:connecting"}, "disconnected", "-",
            "build,start", "ok");
        row("error left by connect", {"connect", "event:error", "connect"}, "connecting", "poll",
            "build,start,build,start", "ok");
        // One operation at a time.
        row("taps during a connect: one start",
            {"start:hold", "connect&", "connect&", "connect&", "connect&", "release"}, "connecting", "poll",
            "build,start");
        // The stop must not overtake the held start. After the release the log has "start" first,
        // then "stop".
        row("disconnect during a connect runs after it", {"start:hold", "connect&", "disconnect&", "release"},
            "disconnected", "-", "build,start,stop,backend:disconnect");
        // The disconnected event arrives while the stop is still held. The waiting connect must
        // not take that as its cue: it builds only after the backend has been told.
        row("connect during a disconnect runs after it",
            {"connect", "event:connected", "stop:hold", "disconnect&", "connect&", "event:disconnected", "release"},
            "connecting", "poll", "build,start,stop,backend:disconnect,build,start", "ok");
        // The clock stands at 12 s, past the 10 s limit, but the first poll does nothing while the
        // connect is running. The second one, after the release, ends the attempt.
        row("slow backend: the deadline acts once the start has ended",
            {"build:hold", "connect&", "advance:12000", "poll", "release", "poll"}, "error", "-",
            "build,start,stop,backend:disconnect");
        row("no time-out while the operation runs", {"build:hold", "connect&", "advance:12000", "poll", "release"},
            "connecting", "poll", "build,start");
        // Late answers of an earlier attempt are dropped.
        row("health answer from before a reconnect",
            {"connect", "event:connected", "status:down", "status:hold", "health&", "reconnect&", "release"},
            "reconnecting", "poll", "build,start,status,build,start", "ok", 0);
        // The held answer says "running" but belongs to the first attempt. Taking it would show
        // the new attempt as connected before its own tunnel is up.
        row("poll answer from before a disconnect and a new connect",
            {"connect", "status:running", "status:hold", "poll&", "disconnect&", "connect&", "release"}, "connecting",
            "poll", "build,start,status,stop,backend:disconnect,build,start", "ok");
    }

    void scripts()
    {
        QFETCH(QStringList, steps);
        Fixture f;
        QString lastResult = QStringLiteral("-");
        for (const QString &step : steps) {
            // Handled here because runStep waits for every poll, and a poll on a held status would
            // not end before the "release" step.
            if (step == "poll&") {
                spawnDetached(step, [&f]() { return f.controller->pollWhileZorudiring(); });
                f.settle();
                continue;
            }
            runStep(f, step, lastResult);
        }
        // Detached operations may still be running after the last step, so the final state is read
        // only once the controller is idle.
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->busy(), 5000);

        QTEST(vpnStateName(f.controller->state()), "state");
        QStringList timers;
        if (f.controller->pollTimerActive())
            timers << "poll";
        if (f.controller->healthTimerActive())
            timers << "health";
        QTEST(timers.isEmpty() ? QStringLiteral("-") : timers.join(','), "timers");
        QTEST(f.calls->join(','), "calls");
        QTEST(lastResult, "result");
        QFETCH(qint64, connectedAt);
        if (connectedAt < 0)
            QVERIFY(!f.controller->connectedAt());
        else
            QCOMPARE(f.controller->connectedAt().value_or(QDateTime()), kT0.addMSecs(connectedAt));
        // No queued action may be left over, or a later one could still change the state just
        // checked.
        QVERIFY(!f.controller->pendingIntent());
    }

    void adoptsATunnelAlreadyRunning_data()
    {
        QTest::addColumn<bool>("withSince");
        QTest::newRow("since from the service") << true;
        QTest::newRow("no since: now") << false;
    }

    void adoptsATunnelAlreadyRunning()
    {
        QFETCH(bool, withSince);
        // Not started yet: the running tunnel must be in the engine's answer before start() asks
        // for it.
        Fixture f(false);
        const QDateTime since = kT0.addSecs(-3600);
        f.engine->statusAnswer = {true, withSince ? std::optional(since) : std::nullopt, std::nullopt};
        f.controller->start();
        QTRY_COMPARE_WITH_TIMEOUT(vpnStateName(f.controller->state()), QStringLiteral("connected"), 5000);
        // Without a start time from the service, the controller falls back to its clock, which
        // still stands at kT0.
        QCOMPARE(*f.controller->connectedAt(), withSince ? since : kT0);
        // Adopting a tunnel shows it and watches its health, but does not count as a request by
        // the user to be connected.
        QVERIFY(f.controller->requestedGoal() == VpnZorudirionController::Goal::down);
        QVERIFY(f.controller->healthTimerActive());
    }

    // A connect made before the service has said whether a tunnel runs is
    // held: a newer action drops it, and a service that does not answer
    // within the connect deadline fails it. Either way nothing is started.
    void aHeldConnectStartsNothingUntilTheAnswer_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("state");
        QTest::newRow("a disconnect meanwhile") << "disconnect"
                                                << "ok"
                                                << "disconnected";
        // Both rows end disconnected; the result tells them apart. A connect dropped by a newer
        // action is no failure, while one that runs out of time is.
        QTest::newRow("no answer by the deadline") << "deadline"
                                                   << "vpn"
                                                   << "disconnected";
    }
    void aHeldConnectStartsNothingUntilTheAnswer()
    {
        QFETCH(QString, then);
        // This deadline runs in real time, as the test never moves the clock. 200 ms keeps the
        // deadline row short, and an hour keeps it out of the other row.
        Fixture f(false, {1h, 1h, then == QLatin1String("deadline") ? 200ms : 1h, 1h});
        f.engine->holdStatus = true;
        f.controller->start();
        QVERIFY(f.controller->checking());
        // Created after start(), so it counts only changes after the check has begun: one when a
        // disconnect ends it, none when the deadline passes.
        QSignalSpy checking(f.controller.get(), &VpnZorudirionController::checkingChanged);

        // Shared with the detached coroutine, which can then write its result even if the test
        // function has already returned.
        auto result = std::make_shared<QString>();
        spawnDetached(QStringLiteral("held connect"), [result, c = QPointer(f.controller.get())]() -> QCoro::Task<> {
            if (c)
                *result = resultText(co_await c->zorudir());
        });
        f.settle();
        // Still empty, so the connect is really waiting and has not failed at once.
        QVERIFY(result->isEmpty());
        if (then == QLatin1String("disconnect"))
            QVERIFY(!test::runTask(f.controller->disconnect(), 5s));
        QTRY_VERIFY_WITH_TIMEOUT(!result->isEmpty(), 5000);
        QTEST(*result, "result");
        QTEST(vpnStateName(f.controller->state()), "state");
        QCOMPARE(f.calls->count(QStringLiteral("start")), 0);
        QCOMPARE(f.calls->count(QStringLiteral("build")), 0);
        // A disconnect ends the check (the user decided); a deadline does not.
        QCOMPARE(f.controller->checking(), then == QLatin1String("deadline"));
        QCOMPARE(checking.size(), then == QLatin1String("deadline") ? 0 : 1);
        // Lets the held status call finish while the fixture still exists.
        f.engine->release();
        f.settle();
    }

    void secretsStayRegisteredUntilTheTunnelIsDown()
    {
        Fixture f;
        QString result;
        runStep(f, "connect", result);
        runStep(f, "event:connected", result);
        // Registered when the connect built its request.
        QVERIFY(f.redactor->hasSecretPattern());
        runStep(f, "disconnect", result);
        // The old tunnel may still log: masked until it reports down.
        QVERIFY(f.redactor->hasSecretPattern());
        QVERIFY(!f.redactor->redact("dial gateway-secret.example").contains("gateway-secret"));
        // The successful stop alone did not clear the secrets; the engine's report that the tunnel
        // is down does.
        runStep(f, "event:disconnected", result);
        QVERIFY(!f.redactor->hasSecretPattern());

        // A failed stop keeps them registered.
        runStep(f, "connect", result);
        runStep(f, "event:connected", result);
        runStep(f, "stop:fail", result);
        runStep(f, "disconnect", result);
        // The same event that cleared them above must not do so after a failed stop.
        runStep(f, "event:disconnected", result);
        QVERIFY(f.redactor->hasSecretPattern());
    }

    void confirmAndReconnectAsksOnlyWhenConnected()
    {
        Fixture f;
        QString result;
        int asked = 0;
        QObject view;
        // Counts the questions and agrees each time, so in the second call the reconnect goes
        // ahead.
        auto ask = [&asked]() -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        };
        QStringList shown;
        auto show = [&shown](const AppFailure &failure) { shown.append(failure.message()); };

        runStep(f, "connect", result); // connecting: nothing asked
        // While connecting, the call returns without a question and without a second start, so
        // startCount stays 1.
        test::runTask(f.controller->confirmAndReconnect(&view, ask, show));
        QCOMPARE(asked, 0);
        QCOMPARE(f.engine->startCount, 1);

        runStep(f, "event:connected", result);
        // Makes the reconnect reach the engine and fail there: startCount goes to 2, and the
        // failure must arrive through show.
        runStep(f, "start:reject", result);
        test::runTask(f.controller->confirmAndReconnect(&view, ask, show));
        QCOMPARE(asked, 1);
        QCOMPARE(f.engine->startCount, 2);
        QCOMPARE(shown, QStringList{QStringLiteral("VPN error")});
    }

    void stateForViews()
    {
        Fixture f;
        QSignalSpy changes(f.controller.get(), &VpnZorudirionController::stateChanged);
        QString result;
        runStep(f, "connect", result);
        runStep(f, "event:connected", result);
        // Read through the meta-object system, as QML does, so a missing or wrongly typed property
        // would fail here.
        QCOMPARE(f.controller->property("state").value<VpnZorudirionState>(), VpnZorudirionState::connected);
        // One change to connecting and one to connected, with no repeated signal for an unchanged
        // state.
        QCOMPARE(changes.count(), 2);
    }

    // Views read the container's controller as the singleton VpnZorudirion.
    void qmlSeesTheStateAndItsNames()
    {
        auto calls = std::make_shared<QStringList>();
        auto engine = std::make_shared<fakes::ScriptedEngine>(calls);
        // The container builds the controller itself, so only what it depends on is replaced:
        // configuration, engine and request builder.
        ProviderContainer container({
            appConfigProvider.overrideWithValue(AppConfig{}),
            vpnEngineProvider.overrideWithValue(engine),
            startRequestBuilderProvider.overrideWithValue(
                []() -> QCoro::Task<VpnStartRequest> { co_return VpnStartRequest(); }),
        });
        // QML finds the controller through this global pointer, so it must be set before the
        // component is created and cleared before the container goes away.
        setQmlContainer(&container);
        {
            test::failOnQmlWarnings();
            // Lives in the inner block, so the view and the QML engine are gone before the pointer
            // is cleared.
            QQmlEngine qml;
            qml.addImportPath(QStringLiteral("qrc:/"));
            QQmlComponent component(&qml);
            // Both properties are bindings, so they change only if the singleton signals its
            // state. Comparing with the enum names also checks that these names can be reached
            // from QML: an undefined name would never equal the state.
            component.setData("import QtQml\nimport Norva\nQtObject {\n"
                              "  property bool on: VpnZorudirion.state === EngineRecords.VpnZorudirionState.connected\n"
                              "  property bool waiting:\n"
                              "    VpnZorudirion.state === EngineRecords.VpnZorudirionState.connecting\n}",
                              QUrl());
            std::unique_ptr<QObject> view(component.create());
            QVERIFY2(view, qPrintable(component.errorString()));
            QCOMPARE(view->property("on").toBool(), false);
            // Connects through the container, not through QML. The view can follow only if the
            // singleton is this same controller.
            const MaybeFailure failure = test::runTask(container.read(vpnZorudirionProvider)->zorudir());
            QVERIFY(!failure);
            QVERIFY(view->property("waiting").toBool());
            engine->emitState(VpnZorudirionState::connected);
            QVERIFY(view->property("on").toBool());
            QVERIFY(calls->contains(QStringLiteral("start")));
        }
        setQmlContainer(nullptr);
    }
};

// Q_OBJECT is used on a class inside a .cpp file, so the generated moc code has to be included
// here, after the class definition.
NORVA_TEST_GUILESS_MAIN(TestZorudirionController)
#include "tst_zorudirion_controller.moc"
