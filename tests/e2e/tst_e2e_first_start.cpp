// Journey: a first start with an empty profile. The splash fetches the
// remote document through the stack's relay, signs-in asks for a key, the
// demo key leads home, connect brings the tunnel up through the stack's
// tunnel service with the uptime ticking and the stack's address shown, and
// disconnect takes it down and tells the backend.

#include "backend/endpoint_actualizer.h"
#include "e2e/e2e_app.h"
#include "shell/splash.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using fakes::DemoStack;

class TestE2eFirstStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Signed out, the client asks nothing of the endpoints that need a key:
    // the start-up work ends at "/auth" with no such request, and the
    // sign-in loads the locations with the key.
    void signedOutStartCallsNoKeyedEndpoint()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
        QVERIFY(app.waitShown(sel::signIn::accessKeyField));
        // The start-up work: the remote document came through the relay and
        // the endpoint check is over.
        const auto actualizer = app.container().read(endpointActualizerProvider);
        QTRY_VERIFY_WITH_TIMEOUT(!stack.requestsTo(QStringLiteral("/api/v1/public/storage/ihatebees.png")).isEmpty()
                                     && actualizer->isActualizationFresh() && !actualizer->isRunning(),
                                 kPatienceMs);
        app.settle();

        const QStringList keyedPaths{QStringLiteral("/api/v1/public/connection/list"),
                                     QStringLiteral("/api/v1/public/connection/zorudir"),
                                     QStringLiteral("/api/v1/public/connection/disconnect"),
                                     QStringLiteral("/api/v1/public/subscription/profile")};
        const auto keyedWithoutKey = [&] {
            QStringList out;
            for (const fakes::RecordedRequest &request : stack.server().requests()) {
                if (keyedPaths.contains(request.path) && !request.header("X-Access-Key"))
                    out << request.path;
            }
            return out;
        };
        QCOMPARE(keyedWithoutKey(), QStringList());
        QCOMPARE(stack.requestsTo(QStringLiteral("/api/v1/public/connection/list")).size(), 0);

        // The sign-in loads the list, with the key.
        QVERIFY(app.signInWithAccessKey(QString::fromLatin1(DemoStack::kDemoAccessKey)));
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(!stack.requestsTo(QStringLiteral("/api/v1/public/connection/list")).isEmpty());
        QCOMPARE(keyedWithoutKey(), QStringList());
    }

    // A stack starved by a busy machine: its first heartbeat answers after
    // longer than the client's probe limit and than its whole splash limit.
    // With the client's own limits the first start gives up and offers a
    // retry; under the harness's limits the journey goes on to sign-in.
    void aStarvedStackIsWaitedForUnderTheHarnessLimits_data()
    {
        QTest::addColumn<bool>("clientLimits");
        QTest::addColumn<QString>("reached");
        QTest::newRow("the client's limits") << true << QStringLiteral("/retry");
        QTest::newRow("the harness's limits") << false << QStringLiteral("/auth");
    }

    void aStarvedStackIsWaitedForUnderTheHarnessLimits()
    {
        QFETCH(bool, clientLimits);
        QFETCH(QString, reached);
        DemoStack stack;
        stack.start();
        const SplashTiming clientSplash = ProviderContainer().read(splashTimingProvider);
        fakes::ScriptedReply slowHeartbeat = fakes::ScriptedReply::text("ok");
        slowHeartbeat.delay = clientSplash.timeout + std::chrono::seconds(1);
        stack.server().enqueue(QStringLiteral("/heartbeat"), slowHeartbeat);
        E2eApp::Options options;
        options.clientLimits = clientLimits;
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(reached));
        QCOMPARE(stack.requestsTo(QStringLiteral("/heartbeat")).size(), 1);
        if (clientLimits)
            QVERIFY(app.waitShown(sel::shell::retryButton));
        else
            QVERIFY(app.waitShown(sel::signIn::accessKeyField));
    }

    void firstStartSignInConnectDisconnect()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack);
        QVERIFY(app.start());

        // Splash, then sign-in: nothing stored, so the key is asked for.
        QCOMPARE(app.location(), QStringLiteral("/splash"));
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
        QVERIFY(app.waitShown(sel::signIn::accessKeyField));
        QVERIFY(!stack.requestsTo(QStringLiteral("/api/v1/public/storage/ihatebees.png")).isEmpty());
        QVERIFY(!app.storedKey());

        // A wrong key is refused and nothing is stored.
        QVERIFY(app.click(sel::kit::fieldBox));
        app.type(QStringLiteral("NOT-A-KEY"));
        QVERIFY(app.click(sel::signIn::continueButton));
        QVERIFY(app.waitForVisibleText(QStringLiteral("Invalid access key")));
        QCOMPARE(app.location(), QStringLiteral("/auth"));
        QVERIFY(!app.storedKey());

        // The demo key, typed into the field and sent with Enter.
        QVERIFY(app.click(sel::kit::fieldBox));
        for (int i = 0; i < 9; ++i)
            app.key(Qt::Key_Backspace);
        app.type(QString::fromLatin1(DemoStack::kDemoAccessKey));
        app.key(Qt::Key_Return);
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QCOMPARE(app.storedKey(), QString::fromLatin1(DemoStack::kDemoAccessKey));
        QVERIFY(app.waitShown(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Disconnected")));
        // The locations load with the key: the best-server entry is selected.
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));

        // Connect.
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QCOMPARE(stack.connectRequests().size(), 1);
        QCOMPARE(stack.connectRequests().first().toString(),
                 QStringLiteral("gate_id=%1").arg(DemoStack::kBestServerId));
        QCOMPARE(stack.startRequests().size(), 1);
        // The uptime ticks.
        QVERIFY(app.waitShown(QStringLiteral("timer")));
        const QString first = app.find(QStringLiteral("timer"))->property("uptime").toString();
        QVERIFY(QTest::qWaitFor(
            [&]() {
                QQuickItem *timer = app.find(QStringLiteral("timer"));
                return timer && timer->property("uptime").toString() != first;
            },
            kPatienceMs));
        QVERIFY(app.find(QStringLiteral("timer"))->property("uptime").toString().startsWith(QStringLiteral("00:00:0")));
        // The stack's address is shown.
        QVERIFY(app.waitText(sel::home::exitIpText, QString::fromLatin1(DemoStack::kExitIp)));
        QCOMPARE(app.text(sel::home::connectionToggle), QStringLiteral("Disconnect"));

        // Disconnect: the tunnel service is stopped and the backend told.
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Disconnected")));
        QVERIFY(QTest::qWaitFor([&]() { return stack.disconnectReports() == 1; }, kPatienceMs));
        QVERIFY(!stack.tunnelService().requests(QStringLiteral("stop")).isEmpty());
        QVERIFY(app.waitHidden(sel::home::exitIpText));
        QCOMPARE(app.location(), QStringLiteral("/home"));
    }
};

NORVA_TEST_MAIN(TestE2eFirstStart)
#include "tst_e2e_first_start.moc"
