// The simulated engine, the engine provider and the shared data folder.

#include "engine/daemon_vpn_engine.h"
#include "engine/simulated_vpn_engine.h"
#include "engine/vpn_engine_provider.h"
#include "engine_recorder.h"
#include "platform/program_data.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include "core/startup_providers.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace norva;
using namespace std::chrono_literals;

namespace {
// The second value is the step between traffic samples: the traffic test reads elapsed times of
// 20ms, 40ms and 60ms. The clock is left at its default here; the first test sets one on a copy.
// Waits in the tests allow 5000ms, far above both values, so that a slow machine does not fail
// them.
const SimulatedVpnEngine::Timings kFast{60ms, 20ms};
}

// The engine tests build their own engine, run a call's task to its end with runTask, then poll
// with the QTRY macros, which keep the event loop turning so that later events can arrive. A
// recorder is attached before the first call, since it could not see what was published before
// that.
class TestSimulatedEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startReportsConnectingThenConnectedWithLogLines()
    {
        // A clock the test moves: the connection's time is the moment it
        // was made, not the start's.
        QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);
        SimulatedVpnEngine::Timings timings = kFast;
        // Captured by reference: assigning to now later moves the engine's time too. now is
        // declared before the engine and so outlives it.
        timings.clock = [&now]() { return now; };
        SimulatedVpnEngine engine(timings);
        test::EngineRecorder recorder(&engine);
        test::runTask(engine.start({}));
        // The task of start ends while the engine is still connecting, so just two events are
        // there, the state ahead of its log line.
        QCOMPARE(recorder.events, QStringList({"state:connecting", "log:info:state -> connecting"}));
        QCOMPARE(recorder.logs.last().ts, now);
        // The step makes the two moments differ: the connecting line carries 10:00:00, while the
        // connected line and connectedSince must both carry 10:00:07.
        now = now.addSecs(7);

        test::runTask(engine.start({})); // while connecting: nothing
        QCOMPARE(recorder.events.size(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(recorder.states().size(), 2, 5000);
        QCOMPARE(recorder.events.mid(0, 4), QStringList({"state:connecting", "log:info:state -> connecting",
                                                         "state:connected", "log:info:state -> connected"}));
        QCOMPARE(recorder.logs.last().ts, now);
        const VpnStatus status = test::runTask(engine.status());
        QVERIFY(status.running);
        QVERIFY(!status.error);
        QCOMPARE(status.connectedSince, std::optional<QDateTime>(now));

        test::runTask(engine.start({})); // while connected: nothing
        QCOMPARE(recorder.states().size(), 2);
    }

    void trafficFiguresGrowAsSpecifiedAndStopResetsThem()
    {
        SimulatedVpnEngine engine(kFast);
        test::EngineRecorder recorder(&engine);
        test::runTask(engine.start({}));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.stats.size() >= 3, 5000);
        // The third and fourth figures are the growth of the first and second since the sample
        // before: 90000 - 40000 = 50000 and 249000 - 120000 = 129000. The fifth grows by one 20ms
        // step a sample. More samples may have come by now, so the first three are cut out for the
        // comparison.
        QCOMPARE(recorder.stats.mid(0, 3), QList<VpnStats>({{40000, 120000, 40000, 120000, 20ms},
                                                            {90000, 249000, 50000, 129000, 40ms},
                                                            {135000, 405000, 45000, 156000, 60ms}}));

        test::runTask(engine.stop());
        QCOMPARE(recorder.states().last(), QStringLiteral("state:disconnected"));
        QVERIFY(!engine.statsTickerRunning());
        QVERIFY(!test::runTask(engine.status()).running);
        QVERIFY(!test::runTask(engine.status()).connectedSince);

        // Cleared so that first() is a sample of the second connection. It must repeat 40000 and
        // 120000 at 20ms; totals carried over would go on from at least 135000 and 405000.
        recorder.stats.clear();
        test::runTask(engine.start({}));
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.stats.isEmpty(), 5000);
        QCOMPARE(recorder.stats.first(), (VpnStats{40000, 120000, 40000, 120000, 20ms}));
    }

    void stopAlwaysPublishesAndCancelsAPendingConnect()
    {
        SimulatedVpnEngine engine(kFast);
        test::EngineRecorder recorder(&engine);
        // No start came before: stop publishes the disconnected state even when there is nothing
        // to end.
        test::runTask(engine.stop());
        QCOMPARE(recorder.events, QStringList({"state:disconnected", "log:info:state -> disconnected"}));

        test::runTask(engine.start({}));
        test::runTask(engine.removeProfile()); // does what stop does
        // A connect started after the cancelled one ends after it would
        // have: once this one is through, the first one never came.
        test::runTask(engine.start({}));
        // Five states: one from the first stop, then connecting, the disconnected of
        // removeProfile, connecting again and connected.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.states().size(), 5, 5000);
        QCOMPARE(recorder.states(), QStringList({"state:disconnected", "state:connecting", "state:disconnected",
                                                 "state:connecting", "state:connected"}));
    }

    void statsTickerEndsWithItsLastListener_data()
    {
        QTest::addColumn<QString>("leaving");
        QTest::newRow("disconnected by signal") << "signal";
        // Qt holds its connection lock while it tells the sender: the engine
        // must not call back into QObject then.
        QTest::newRow("disconnected by handle") << "handle";
        // No branch in the test matches this value, so deleting the listener is what breaks its
        // connection.
        QTest::newRow("receiver destroyed") << "destroyed";
    }

    void statsTickerEndsWithItsLastListener()
    {
        QFETCH(QString, leaving);
        SimulatedVpnEngine engine(kFast);
        auto *listener = new QObject;
        auto *other = new QObject;
        int ticks = 0;
        const QMetaObject::Connection handle = connect(&engine, &VpnEngine::statsStream, listener,
                                                       [&ticks](const VpnStats &) { ++ticks; });
        connect(&engine, &VpnEngine::statsStream, other, [](const VpnStats &) {});
        test::runTask(engine.start({}));
        QTRY_VERIFY_WITH_TIMEOUT(engine.statsTickerRunning(), 5000);
        // One listener leaving is not the last one: the ticks go on.
        delete other;
        // Read after the other listener has gone, so the two further ticks show that the ticker
        // runs on for the one that is left.
        const int before = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= before + 2, 5000);
        QVERIFY(engine.statsTickerRunning());
        if (leaving == QLatin1String("signal"))
            QObject::disconnect(&engine, &VpnEngine::statsStream, listener, nullptr);
        else if (leaving == QLatin1String("handle"))
            QObject::disconnect(handle);
        delete listener;
        // The end may come on a later turn of the event loop, hence the wait. Losing the last
        // listener ends the ticker but not the connection, as the next check shows.
        QTRY_VERIFY_WITH_TIMEOUT(!engine.statsTickerRunning(), 5000);
        QCOMPARE(engine.state(), VpnZorudirionState::connected);
    }

    void disposeClosesStreamsAndFreezesTheEngine()
    {
        SimulatedVpnEngine engine(kFast);
        test::EngineRecorder recorder(&engine);
        test::runTask(engine.start({}));
        test::runTask(engine.dispose());
        QVERIFY(recorder.closed);
        // Taken after dispose, so whatever dispose itself published is counted already, and the
        // start and stop below must add nothing.
        const int seen = recorder.events.size();
        test::runTask(engine.start({}));
        test::runTask(engine.stop());
        // A live engine started afterwards has connected by the time the
        // disposed one would have.
        SimulatedVpnEngine marker(kFast);
        test::EngineRecorder markerRecorder(&marker);
        test::runTask(marker.start({}));
        QTRY_COMPARE_WITH_TIMEOUT(markerRecorder.states(), QStringList({"state:connecting", "state:connected"}), 5000);
        QCOMPARE(recorder.events.size(), seen);
    }

    void answersWithoutAService()
    {
        SimulatedVpnEngine engine;
        QCOMPARE(test::runTask(engine.coreVersion()), QStringLiteral("duvarorode/0.1.0 sing-box/1.13.8"));

        const QString first = test::runTask(engine.sharedDirectory());
        const QString second = test::runTask(engine.sharedDirectory());
        QCOMPARE(first, second);
        QVERIFY(QFileInfo(first).isDir());
        QVERIFY(QFileInfo(first).fileName().startsWith(QStringLiteral("tundra_shared_")));
        // The engine has made the directory on disk; the test removes it so that a run leaves none
        // behind.
        QVERIFY(QDir(first).removeRecursively());

        const QList<InstalledApp> apps = test::runTask(engine.installedApps());
        QStringList ids;
        for (const InstalledApp &app : apps) {
            ids.append(app.id);
            QVERIFY(!app.icon);
        }
        QCOMPARE(ids, QStringList({"com.google.android.youtube", "org.telegram.messenger", "com.spotify.music",
                                   "com.whatsapp", "com.instagram.android", "com.netflix.mediaclient",
                                   "ru.sberbankmobile", "ru.rtlabs.mobile.gosuslugi"}));
        QCOMPARE(apps.at(6).name, QStringLiteral("Сбербанк"));
    }

    void programDataFolder_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        const QString fallback = platform::defaultProgramDataRoot() + QDir::separator() + "Norva Zorudir";
        QTest::newRow("unset") << false << QByteArray() << fallback;
        // A variable that is set but empty counts as unset, and does not give a path that begins
        // at the separator.
        QTest::newRow("empty") << true << QByteArray() << fallback;
        QTest::newRow("set") << true << QByteArray("/srv/data")
                             << QStringLiteral("/srv/data") + QDir::separator() + "Norva Zorudir";
    }

    void programDataFolder()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QCOMPARE(platform::programDataFolderFor(set ? std::optional<QByteArray>(value) : std::nullopt), expected);
    }

    void providerChoosesTheEngineByTheTestFlag()
    {
        qputenv("ProgramData", "/srv/programdata");
        auto simulated = makeVpnEngine(true);
        QVERIFY(dynamic_cast<SimulatedVpnEngine *>(simulated.get()));

        auto service = makeVpnEngine(false);
        auto *daemon = dynamic_cast<DaemonVpnEngine *>(service.get());
        QVERIFY(daemon);
        const QString folder = QStringLiteral("/srv/programdata/Norva Zorudir");
        QCOMPARE(test::runTask(daemon->sharedDirectory()), folder);
        QCOMPARE(daemon->options().endpointFile, folder + QStringLiteral("/endpoint.json"));
        QCOMPARE(daemon->options().socketTimeout, 2000ms);
        QVERIFY(test::runTask(daemon->installedApps()).isEmpty());
        qunsetenv("ProgramData");

        // This process runs without NORVA_TEST=true: the container hands out
        // the service engine, one per container, disposed with it.
        QVERIFY(!isTestRun());
        // Declared outside the block, because the lambda writes to it when the container goes and
        // perhaps later. The local engine pointer is declared after the container and so is
        // released before it.
        bool closed = false;
        {
            ProviderContainer container;
            auto engine = container.read(vpnEngineProvider);
            QVERIFY(dynamic_cast<DaemonVpnEngine *>(engine.get()));
            QCOMPARE(container.read(vpnEngineProvider), engine);
            connect(engine.get(), &VpnEngine::streamsClosed, this, [&closed]() { closed = true; });
        }
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output has to be included below it.
NORVA_TEST_GUILESS_MAIN(TestSimulatedEngine)
#include "tst_simulated_engine.moc"
