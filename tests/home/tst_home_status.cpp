// The home screen's logic: status flags and label, the reaction to state
// changes, the power button's action, the uptime and its text, over the real
// connection controller with a scripted engine and a clock the test moves.

#include "core/l10n/l10n.h"
#include "fakes/scripted_engine.h"
#include "home/home_screen_model.h"
#include "home/home_stack.h"
#include "home/zorudirion_uptime.h"
#include "split_tunnel/rule_sets_status.h"
#include "split_tunnel/split_tunnel_settings.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace norva;
using namespace norva::test;
using fakes::RecordingHaptics;
using fakes::ScriptedEngine;
using namespace std::chrono_literals;

namespace {

// The data tables hold states as text, which keeps rows readable and lets one name serve for the
// input and for comparing with vpnStateName().
VpnZorudirionState stateNamed(const QString &name)
{
    return norva::test::enumNamed<VpnZorudirionState>(name);
}

RuleSetsStatus statusNamed(const QString &name)
{
    return enumNamed<RuleSetsStatus>(name);
}

// A stack over a scripted engine whose calls are recorded.
struct ScriptedHome {
    // Building the stack already makes the engine ask for its status. The flush lets that happen,
    // and clearing the list means a test sees only calls made after this point.
    ScriptedHome()
    {
        HomeStackOptions options;
        options.engine = engine;
        stack = std::make_unique<HomeStack>(std::move(options));
        flushEvents();
        calls->clear();
    }

    // Drives the real controller into `state`; false (the caller's check
    // stops the test) when it is not there.
    [[nodiscard]] bool reach(VpnZorudirionState state)
    {
        // The cases start from a fresh home, which is disconnected; the function does not bring a
        // used one back first.
        auto &c = *stack->controller;
        switch (state) {
        case VpnZorudirionState::disconnected:
            break;
        // Starting is enough here: the scripted engine reports no connection by itself, so the
        // controller stays connecting.
        case VpnZorudirionState::connecting:
            runTask(c.zorudir());
            break;
        case VpnZorudirionState::connected:
            runTask(c.zorudir());
            engine->emitState(VpnZorudirionState::connected);
            break;
        // A reconnect needs a connection first, so the function calls itself for that step and
        // gives up if it fails.
        case VpnZorudirionState::reconnecting:
            if (!reach(VpnZorudirionState::connected))
                return false;
            runTask(c.reconnect());
            break;
        // An error needs no connection before it; the controller takes it from the engine while
        // disconnected.
        case VpnZorudirionState::error:
            engine->emitState(VpnZorudirionState::error);
            break;
        }
        // The flush comes before the clear, so that late calls of the set-up are dropped too and
        // do not count against the test.
        flushEvents();
        calls->clear();
        // The warning names both states, because the caller's failed check alone would not say
        // where the controller ended up.
        if (c.state() != state) {
            qWarning().noquote() << "reached" << vpnStateName(c.state()) << "not" << vpnStateName(state);
            return false;
        }
        return true;
    }

    // The order of these members is needed: the engine is built with the list, and the
    // constructor's body hands the engine to the stack.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>(calls);
    std::unique_ptr<HomeStack> stack;
};

} // namespace

// The tests go from plain functions over values to the model and the uptime on a real controller.
// Those that need a controller build their own home, so they can run in any order.
class TestHomeStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flags_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("hasRuleSets");
        QTest::addColumn<QString>("ruleSets");
        // Five values in one string, in the order of this note. "0 1 1 connecting 1" means not
        // zorudired, busy, active, labelled connecting, with the warning shown.
        QTest::addColumn<QString>("expected"); // zorudired busy active label warning

        // Files are missing here and in the error row, yet there is no warning: it is given only
        // while active.
        QTest::newRow("disconnected") << "disconnected" << true << "missing"
                                      << "0 0 0 disconnected 0";
        QTest::newRow("error") << "error" << true << "missing"
                               << "0 0 0 disconnected 0";
        QTest::newRow("connecting, missing") << "connecting" << true << "missing"
                                             << "0 1 1 connecting 1";
        QTest::newRow("reconnecting, error") << "reconnecting" << true << "error"
                                             << "0 1 1 connecting 1";
        // Anything but ready warns while active, a download under way included.
        QTest::newRow("connected, downloading") << "connected" << true << "downloading"
                                                << "1 0 1 connected 1";
        QTest::newRow("connected, ready") << "connected" << true << "ready"
                                          << "1 0 1 connected 0";
        // The status says missing, but with no rule-set enabled there is nothing to warn about.
        QTest::newRow("connected, no rule-sets") << "connected" << false << "missing"
                                                 << "1 0 1 connected 0";
        QTest::newRow("connecting, ready") << "connecting" << true << "ready"
                                           << "0 1 1 connecting 0";
    }
    void flags()
    {
        QFETCH(QString, state);
        QFETCH(bool, hasRuleSets);
        QFETCH(QString, ruleSets);
        QFETCH(QString, expected);
        const HomeStatusFlags f = computeHomeStatusFlags(stateNamed(state), hasRuleSets, statusNamed(ruleSets));
        const QString label = enumKey(f.label);
        // Joining the flags into one string makes a failure show them all at once instead of
        // stopping at the first that differs.
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(int(f.isZorudired))
                     .arg(int(f.isBusy))
                     .arg(int(f.isActive))
                     .arg(label)
                     .arg(int(f.showRuleSetWarning)),
                 expected);
    }

    // While the service has not said whether a tunnel runs, "disconnected"
    // is not known: the label says it is checking. Any other state is.
    void flagsWhileChecking_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("expected"); // checking busy active label
        // Of these states only disconnected turns into checking. An error is already an answer, so
        // its row keeps the label disconnected.
        QTest::newRow("disconnected") << "disconnected"
                                      << "1 0 0 checking";
        QTest::newRow("connected") << "connected"
                                   << "0 0 1 connected";
        QTest::newRow("connecting") << "connecting"
                                    << "0 1 1 connecting";
        QTest::newRow("error") << "error"
                               << "0 0 0 disconnected";
    }
    void flagsWhileChecking()
    {
        QFETCH(QString, state);
        QFETCH(QString, expected);
        // The last argument says that the first status is still awaited. Rule-sets are off and
        // ready, so they play no part.
        const HomeStatusFlags f = computeHomeStatusFlags(stateNamed(state), false, RuleSetsStatus::ready, true);
        QCOMPARE(QStringLiteral("%1 %2 %3 %4")
                     .arg(int(f.isChecking))
                     .arg(int(f.isBusy))
                     .arg(int(f.isActive))
                     .arg(enumKey(f.label)),
                 expected);
        // Left out, that argument counts as false: even disconnected is then a known state.
        QVERIFY(!computeHomeStatusFlags(stateNamed(state), false, RuleSetsStatus::ready).isChecking);
    }

    // The client starts while the service has not answered its first
    // status: the screen checks, and a press of the power button starts
    // nothing until the answer decides (here: the tunnel runs, adopted).
    void aPressWhileCheckingIsHeldUntilTheServiceAnswers_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("the tunnel runs: adopted") << true;
        QTest::newRow("no tunnel: started") << false;
    }
    void aPressWhileCheckingIsHeldUntilTheServiceAnswers()
    {
        QFETCH(bool, running);
        auto calls = std::make_shared<QStringList>();
        auto engine = std::make_shared<ScriptedEngine>(calls);
        // Set before the stack is built, since the stack asks for the status as it starts. The
        // ScriptedHome above is not used here because its constructor would clear that call from
        // the list.
        engine->holdStatus = true;
        engine->statusAnswer = {running, std::nullopt, std::nullopt};
        HomeStackOptions options;
        options.engine = engine;
        HomeStack stack(std::move(options));
        HomeScreenModel model(*stack.container);
        QVERIFY(model.isChecking());
        QCOMPARE(enumKey(model.label()), QStringLiteral("checking"));
        // Checking is neither busy nor active, so code that tests only those two would take it for
        // disconnected.
        QVERIFY(!model.isBusy());
        QVERIFY(!model.isActive());

        model.toggle();
        flushEvents();
        // The press has been noted but has not reached the engine: the list holds the first status
        // request and no start.
        QCOMPARE(*calls, QStringList{"status"});
        QVERIFY(model.isChecking());

        // Made after the press, so it counts only what the answer brings about.
        QSignalSpy changes(&model, &HomeScreenModel::statusChanged);
        engine->release();
        if (running) {
            QTRY_VERIFY(model.isZorudired());
            // Gives a start that should not happen the time to show up before the list is
            // compared.
            flushEvents();
            QCOMPARE(*calls, QStringList{"status"}); // adopted, not started again
        } else {
            QTRY_VERIFY(model.isBusy()); // connecting: the held press went on
            QCOMPARE(calls->count(QStringLiteral("start")), 1);
        }
        QVERIFY(!model.isChecking());
        QVERIFY(changes.size() > 0);
    }

    void selectiveMode_data()
    {
        QTest::addColumn<bool>("enabled");
        // The mode travels as an int and is cast back in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("selective");
        QTest::newRow("include") << true << int(SplitMode::throughVpn) << true;
        QTest::newRow("exclude") << true << int(SplitMode::bypassVpn) << false;
        // The mode alone does not decide: with the split tunnel off, include mode is not
        // selective.
        QTest::newRow("off, include mode") << false << int(SplitMode::throughVpn) << false;
    }
    void selectiveMode()
    {
        QFETCH(bool, enabled);
        QFETCH(int, mode);
        QFETCH(bool, selective);
        SplitTunnelSettings settings;
        settings.enabled = enabled;
        settings.mode = static_cast<SplitMode>(mode);
        QCOMPARE(isSelectiveMode(settings), selective);
    }

    void stateChange_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("next");
        // An empty name stands for no impact at all.
        QTest::addColumn<QString>("haptic");
        QTest::addColumn<bool>("toast");
        QTest::newRow("connecting -> connected") << "connecting"
                                                 << "connected"
                                                 << "heavy" << false;
        QTest::newRow("reconnecting -> connected") << "reconnecting"
                                                   << "connected"
                                                   << "heavy" << false;
        // A disconnect gives the light impact when it ends a connection; in the next row the same
        // new state after an error gives none.
        QTest::newRow("connected -> disconnected") << "connected"
                                                   << "disconnected"
                                                   << "light" << false;
        QTest::newRow("error -> disconnected") << "error"
                                               << "disconnected"
                                               << "" << false;
        // Losing the connection for a reconnect is silent; the heavy impact comes when it is up
        // again.
        QTest::newRow("connected -> reconnecting") << "connected"
                                                   << "reconnecting"
                                                   << "" << false;
        // An error is told by the toast alone, whether it comes from connected or from connecting.
        QTest::newRow("connected -> error") << "connected"
                                            << "error"
                                            << "" << true;
        QTest::newRow("connecting -> error") << "connecting"
                                             << "error"
                                             << "" << true;
        QTest::newRow("disconnected -> connecting") << "disconnected"
                                                    << "connecting"
                                                    << "" << false;
    }
    void stateChange()
    {
        QFETCH(QString, previous);
        QFETCH(QString, next);
        QFETCH(QString, haptic);
        QFETCH(bool, toast);
        const StateChangeEffect effect = stateChangeEffect(stateNamed(previous), stateNamed(next));
        // The effect's impact is optional. It is turned into the name that the recorder uses, and
        // into an empty string when there is none, to match the column.
        QCOMPARE(effect.haptic ? RecordingHaptics::name(*effect.haptic) : QString(), haptic);
        QCOMPARE(effect.errorToast, toast);
    }

    // The model's listener over the real controller: haptics and the toast
    // come from changes only, never from the state present when it is made.
    void listenerFollowsRealChanges()
    {
        ScriptedHome home;
        QVERIFY(home.reach(VpnZorudirionState::error));
        // Made while the error is already there, so the empty spy below shows that an old error is
        // not announced again.
        HomeScreenModel model(*home.stack->container);
        QSignalSpy toasts(&model, &HomeScreenModel::errorToastRequested);
        QCOMPARE(toasts.size(), 0);

        home.engine->emitState(VpnZorudirionState::disconnected); // error -> disconnected: stays error
        // Called on the controller and not through toggle(), so no medium impact for a tap is
        // recorded and the list below holds just "heavy".
        runTask(home.stack->controller->zorudir());
        home.engine->emitState(VpnZorudirionState::connected);
        flushEvents();
        QCOMPARE(model.isZorudired(), true);
        QCOMPARE(home.stack->haptics->impacts, QStringList{"heavy"});

        // From connected to error is a real change, so one toast is due; the impacts stay as they
        // were.
        home.engine->emitState(VpnZorudirionState::error);
        flushEvents();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Could not start the VPN"));
        QCOMPARE(home.stack->haptics->impacts, QStringList{"heavy"});
    }

    // Each notification fires once for a change of a value it announces,
    // and not at all when none changes: a state change that leaves the flags
    // as they were still reaches zorudirionState.
    void statusChangedOncePerChange_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("notified");
        // Both states give the same flags, but the state itself is announced as well, so one
        // notification is right.
        QTest::newRow("disconnected to error: same flags") << "disconnected"
                                                           << "error" << 1;
        QTest::newRow("connected to reconnecting") << "connected"
                                                   << "reconnecting" << 1;
        // The same state again changes no announced value, so nothing may be sent.
        QTest::newRow("error to error") << "error"
                                        << "error" << 0;
    }
    void statusChangedOncePerChange()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, notified);
        ScriptedHome home;
        // The home is brought to `from` before the model exists, so the spies see one change and
        // not the steps that led up to it.
        QVERIFY(home.reach(stateNamed(from)));
        HomeScreenModel model(*home.stack->container);
        QSignalSpy status(&model, &HomeScreenModel::statusChanged);
        QSignalSpy location(&model, &HomeScreenModel::locationChanged);
        // The controller starts a reconnect itself, while the other targets arrive as events from
        // the engine.
        if (to == QLatin1String("reconnecting"))
            runTask(home.stack->controller->reconnect());
        else
            home.engine->emitState(stateNamed(to));
        flushEvents();
        QCOMPARE(vpnStateName(home.stack->controller->state()), to);
        QCOMPARE(vpnStateName(model.state()), to);
        QCOMPARE(status.size(), notified);
        // A change of state must not touch the location, which has a notification of its own.
        QCOMPARE(location.size(), 0);
    }

    // The split-tunnel mode is announced with the status, once per change.
    void selectiveModeNotifiesOnce()
    {
        ScriptedHome home;
        HomeScreenModel model(*home.stack->container);
        // One signal covers the state flags and the selective mode, so a change of mode is counted
        // on the same spy.
        QSignalSpy status(&model, &HomeScreenModel::statusChanged);
        SplitTunnelNotifier *split = home.stack->container->read(splitTunnelSettingsProvider);
        split->setSplitMode(SplitMode::throughVpn);
        flushEvents();
        QVERIFY(model.selective());
        QCOMPARE(status.size(), 1);
        // Neither call changes what the model announces: the mode is the same, and an added domain
        // does not make it more or less selective. The count must stay at one.
        split->setSplitMode(SplitMode::throughVpn);
        split->addSplitDomain(QStringLiteral("example.org"));
        flushEvents();
        QCOMPARE(status.size(), 1);
        split->setSplitMode(SplitMode::bypassVpn);
        flushEvents();
        QVERIFY(!model.selective());
        QCOMPARE(status.size(), 2);
    }

    void toggle_data()
    {
        QTest::addColumn<QString>("state");
        // The calls that the tap may cause, without status requests; an empty list means that the
        // tap must not reach the engine.
        QTest::addColumn<QStringList>("engineCalls");
        QTest::addColumn<QString>("after");
        QTest::newRow("disconnected: connect") << "disconnected" << QStringList{"start"} << "connecting";
        // An error can be left by a tap, just as if disconnected.
        QTest::newRow("error: connect") << "error" << QStringList{"start"} << "connecting";
        QTest::newRow("connected: disconnect") << "connected" << QStringList{"stop"} << "disconnected";
        // A tap does not cancel an attempt under way: in both busy states the engine hears nothing
        // and the state stays.
        QTest::newRow("connecting: nothing") << "connecting" << QStringList{} << "connecting";
        QTest::newRow("reconnecting: nothing") << "reconnecting" << QStringList{} << "reconnecting";
    }
    void toggle()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, engineCalls);
        QFETCH(QString, after);
        ScriptedHome home;
        QVERIFY(home.reach(stateNamed(state)));
        HomeScreenModel model(*home.stack->container);
        // Cleared after the set-up, so the first impact in the list is the tap's own.
        home.stack->haptics->impacts.clear();

        model.toggle();
        flushEvents();
        // A copy, so that removing the status requests leaves the engine's own list alone.
        QStringList engine = *home.calls;
        engine.removeAll(QStringLiteral("status"));
        QCOMPARE(engine, engineCalls);
        QCOMPARE(vpnStateName(home.stack->controller->state()), after);
        // Only the first impact is compared, because a disconnect may add a light one after it.
        // value(0) gives an empty string for an empty list, so a missing impact fails the check
        // instead of ending the program.
        QCOMPARE(home.stack->haptics->impacts.value(0), QStringLiteral("medium")); // every tap
    }

    // A connect that fails is shown once, as the failure kind's text.
    void failedConnectShowsItsFailure()
    {
        ScriptedHome home;
        // Must be set before the tap, since it decides how the next start ends.
        home.engine->startOutcome = ScriptedEngine::Outcome::unavailable;
        HomeScreenModel model(*home.stack->container);
        QSignalSpy toasts(&model, &HomeScreenModel::errorToastRequested);
        model.toggle();
        QTRY_COMPARE(toasts.size(), 1);
        const AppL10n &l10n = home.stack->container->read(appLocalizationProvider)->current();
        // Compared with the table of the current language, so the test does not depend on which
        // one that is.
        QCOMPARE(toasts.at(0).at(0).toString(), l10n.serviceNotRunning());
        // A failure could be told twice, by the failed call and by the error state. The count is
        // taken again after the flush to catch the second one.
        flushEvents();
        QCOMPARE(toasts.size(), 1);
    }

    void formatUptime_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        // Parts of a second are cut off, not rounded: 59.9 s stays at 59 and does not become a
        // minute.
        QTest::newRow("59.9 s") << qint64(59'900'000) << "00:00:59";
        QTest::newRow("1 h") << qint64(3'600'000'000) << "01:00:00";
        // 3723 s are 3600 + 120 + 3, so each field is put to use and padded to two digits.
        QTest::newRow("1 h 2 min 3 s") << qint64(3'723'000'000) << "01:02:03";
        // Hours do not roll over into days; with the next row, two digits are a minimum and not a
        // limit.
        QTest::newRow("25 h") << qint64(90'000'000'000) << "25:00:00";
        QTest::newRow("100 h") << qint64(360'000'000'000) << "100:00:00";
        // A time before the start counts as zero and never shows a minus sign.
        QTest::newRow("negative") << qint64(-5'000'000) << "00:00:00";
    }
    void formatUptime()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        // The namespace is needed: inside the class the plain name would mean this test slot.
        QCOMPARE(norva::formatUptime(std::chrono::microseconds(micros)), text);
    }

    // The uptime reads the clock at each tick; the tick runs only while a
    // connection time exists and someone watches.
    void uptimeFollowsTheClock()
    {
        ScriptedHome home;
        // A reference to the stack's own clock, so an assignment here moves the time that the
        // uptime reads.
        auto &clock = *home.stack->clock;
        ZorudirionUptime *uptime = home.stack->container->read(connectionUptimeProvider);
        // Watching lasts as long as this handle is held; dropping it further down is what stops
        // the tick.
        auto watch = uptime->watch();
        QCOMPARE(uptime->text(), QStringLiteral("00:00:00"));
        QVERIFY(!uptime->ticking()); // no connection time yet

        QVERIFY(home.reach(VpnZorudirionState::connecting));
        QCOMPARE(uptime->text(), QStringLiteral("00:00:00"));
        QVERIFY(!uptime->ticking());

        home.engine->emitState(VpnZorudirionState::connected); // connectedAt = T0
        flushEvents();
        QVERIFY(uptime->ticking());
        // 3725 s are one hour, two minutes and five seconds. Moving the clock changes no text by
        // itself; the call to tick() makes the uptime read it, without waiting for a real timer.
        clock = clock.addSecs(3725);
        uptime->tick();
        QCOMPARE(uptime->text(), QStringLiteral("01:02:05"));

        // A new state goes on counting from the same connection time.
        runTask(home.stack->controller->reconnect());
        QCOMPARE(vpnStateName(home.stack->controller->state()), QStringLiteral("reconnecting"));
        QCOMPARE(uptime->text(), QStringLiteral("01:02:05"));

        // The clock moved back before the connection time: zero.
        clock = kHomeT0.addSecs(-30);
        // Thirty seconds before the connection time would be negative, so the text falls back to
        // zero.
        uptime->tick();
        QCOMPARE(uptime->text(), QStringLiteral("00:00:00"));
        // Set from the connection time and not from the present clock, which has been moved back;
        // the result is exactly 100 hours.
        clock = kHomeT0.addSecs(100 * 3600);
        uptime->tick();
        QCOMPARE(uptime->text(), QStringLiteral("100:00:00"));

        watch.reset();
        QVERIFY(!uptime->ticking()); // nobody watches
        // The connection time outlives the pause in watching, so a new handle starts the tick
        // again at once.
        watch = uptime->watch();
        QVERIFY(uptime->ticking());

        // The watcher is still there, so it is the loss of the connection time that stops the tick
        // and puts the text back to zero.
        home.engine->emitState(VpnZorudirionState::error);
        flushEvents();
        QVERIFY(!uptime->ticking());
        QCOMPARE(uptime->text(), QStringLiteral("00:00:00"));
    }

    // The screen shows zero while connecting, and the tick runs only while shown.
    void modelUptimeWhileShown()
    {
        ScriptedHome home;
        HomeScreenModel model(*home.stack->container);
        ZorudirionUptime *uptime = home.stack->container->read(connectionUptimeProvider);
        QVERIFY(home.reach(VpnZorudirionState::connected));
        // Connected, but nobody watches: a connection time alone does not start the tick.
        QVERIFY(!uptime->ticking());
        // Being shown is what makes the model watch the uptime, and hiding it ends that. A model
        // left shown would keep the tick running for as long as the connection lasts.
        model.setShown(true);
        QVERIFY(uptime->ticking());
        *home.stack->clock = kHomeT0.addSecs(61);
        uptime->tick();
        QCOMPARE(model.uptimeText(), QStringLiteral("00:01:01"));
        model.setShown(false);
        QVERIFY(!uptime->ticking());
    }

    // The status's words follow the state and the language: the status line
    // shows them and the power button's description says them.
    void modelStatusTextFollowsStateAndLanguage()
    {
        ScriptedHome home;
        HomeScreenModel model(*home.stack->container);
        AppLocalization *l10n = home.stack->container->read(appLocalizationProvider);
        // Takes whichever language is not in use, so the switch below is a real change on any
        // system.
        const L10nLanguage other = l10n->language() == L10nLanguage::ru ? L10nLanguage::en : L10nLanguage::ru;
        QCOMPARE(model.statusText(), appL10nTable(l10n->language()).disconnected());

        // The spy is made after the first text has been checked, so what it holds comes from the
        // connection.
        QSignalSpy changed(&model, &HomeScreenModel::statusTextChanged);
        QVERIFY(home.reach(VpnZorudirionState::connected));
        QTRY_COMPARE(model.statusText(), appL10nTable(l10n->language()).connected());
        QVERIFY(!changed.isEmpty());

        // Emptied between the two steps, so the last check proves that the language alone, with
        // the state unchanged, sends the signal.
        changed.clear();
        l10n->pickLanguage(other == L10nLanguage::ru ? QStringLiteral("ru") : QStringLiteral("en"));
        QTRY_COMPARE(model.statusText(), appL10nTable(other).connected());
        QVERIFY(!changed.isEmpty());
    }
};

// These tests load no scene and open no window, so they run without a GUI application.
NORVA_TEST_GUILESS_MAIN(TestHomeStatus)
#include "tst_home_status.moc"
