// Journeys through faults of the services: the backend answering 500 shows
// the backend-unreachable screen until a retry after it recovered; the
// tunnel service dying under a connected tunnel ends in the error state with
// "Could not start the VPN", and a connect after it is back is clean; a
// client restarted under a running tunnel shows it with its exit address.
// The network coming back after the client has started refreshes a remote
// configuration that is no longer fresh.

#include "backend/endpoint_actualizer.h"
#include "e2e/e2e_app.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/fake_connectivity.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

using namespace norva;
using namespace norva::test;
using fakes::DemoStack;
using fakes::FakeConnectivity;

namespace {

VpnZorudirionController &controller(E2eApp &app)
{
    return *app.container().read(vpnZorudirionProvider);
}

// Requests for the relay image, under any of the stack's relay paths.
int relayRequests(DemoStack &stack, const QString &fileName)
{
    int count = 0;
    for (const auto &request : stack.server().requests())
        count += request.path.endsWith(QLatin1Char('/') + fileName) ? 1 : 0;
    return count;
}

} // namespace

class TestE2eFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void backendErrorShowsUnreachableUntilRetryAfterRecovery()
    {
        DemoStack stack;
        stack.start();
        stack.setBackendFailing(true);
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());

        QVERIFY(app.waitShown(sel::shell::backendUnreachableScreen));
        QCOMPARE(app.location(), QStringLiteral("/home"));
        QCOMPARE(app.text(sel::shell::startErrorMessage), QStringLiteral("Server error, try again later"));
        QVERIFY(!app.find(sel::shell::navBar));
        // A server error is no reason to forget the key.
        QCOMPARE(app.storedKey(), QString::fromLatin1(DemoStack::kDemoAccessKey));

        // A retry while the backend still fails keeps the screen.
        const qsizetype profileCalls = stack.requestsTo(QStringLiteral("/api/v1/public/subscription/profile")).size();
        QVERIFY(app.click(sel::shell::retryButton));
        QVERIFY(QTest::qWaitFor(
            [&]() {
                return stack.requestsTo(QStringLiteral("/api/v1/public/subscription/profile")).size() > profileCalls
                       && app.find(sel::shell::retryButton);
            },
            kPatienceMs));
        app.settle();
        QVERIFY(app.find(sel::shell::backendUnreachableScreen));

        // Recovered: the retry shows the tabs and home.
        stack.setBackendFailing(false);
        QVERIFY(app.waitShown(sel::shell::retryButton));
        QVERIFY(app.click(sel::shell::retryButton));
        QVERIFY(app.waitShown(sel::shell::navBar));
        QVERIFY(app.waitHidden(sel::shell::backendUnreachableScreen));
        QVERIFY(app.waitShown(sel::home::connectionToggle));
        QCOMPARE(app.location(), QStringLiteral("/home"));
    }

    // A restart of the client while the tunnel service still runs the
    // tunnel: the client adopts it and shows it connected, with the exit
    // address, without any change of state to start the lookup.
    void restartWithTheTunnelUpShowsTheExitAddress()
    {
        DemoStack stack;
        stack.start();
        stack.tunnelService().tunnelState = 2;
        stack.tunnelService().connectedSince = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QVERIFY(app.waitText(sel::home::exitIpText, QString::fromLatin1(DemoStack::kExitIp)));
        // Adopted, not started again.
        QVERIFY(stack.startRequests().isEmpty());
    }

    // Until the tunnel service has said whether a tunnel runs, the power
    // button shows that the client is checking (busy, named so), not
    // "Disconnected" with Connect; a press then waits for the answer, which
    // adopts the running tunnel instead of starting it a second time.
    void aPressWhileCheckingAdoptsTheRunningTunnel()
    {
        DemoStack stack;
        stack.start();
        stack.tunnelService().tunnelState = 2;
        stack.tunnelService().connectedSince = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
        stack.tunnelService().holdAnswers();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.waitText(sel::home::connectionToggle, QStringLiteral("Checking the VPN")));
        QVERIFY(app.find(sel::home::connectionToggle)->property("busy").toBool());
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Checking")));
        QVERIFY(QTest::qWaitFor([&]() { return stack.tunnelService().heldAnswers() > 0; }, kPatienceMs));

        QVERIFY(app.click(sel::home::connectionToggle));
        app.settle();
        QCOMPARE(app.text(sel::home::statusLabel), QStringLiteral("Checking"));

        stack.tunnelService().releaseAnswers();
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QVERIFY(app.waitText(sel::home::connectionToggle, QStringLiteral("Disconnect")));
        QVERIFY(!app.find(sel::home::connectionToggle)->property("busy").toBool());
        QVERIFY(stack.startRequests().isEmpty());
    }

    void tunnelServiceDiesWhileConnectedThenReconnectsCleanly()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));

        // The service dies under the tunnel: the health check finds no
        // tunnel any more.
        stack.killTunnelService();
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Disconnected")));
        QVERIFY(app.waitText(sel::home::connectionToggle, QStringLiteral("Connect")));
        // A connect while it is away says so and changes nothing.
        const qsizetype starts = stack.startRequests().size();
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitForVisibleText(QStringLiteral("The Norva Zorudir service is not running. Reinstall the app or "
                                                      "start the \"NorvaZorudirDaemon\" service.")));
        QCOMPARE(vpnStateName(controller(app).state()), QStringLiteral("disconnected"));
        QCOMPARE(stack.startRequests().size(), starts);

        // Back again: one press connects cleanly.
        QVERIFY(stack.restartTunnelService());
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QCOMPARE(stack.startRequests().size(), starts + 1);
        QVERIFY(app.waitText(sel::home::exitIpText, QString::fromLatin1(DemoStack::kExitIp)));
    }

    void tunnelFailureWhileConnectedIsAnErrorThenReconnectsCleanly()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));

        // The tunnel fails under the service: the error state and its message.
        stack.failTunnel();
        QVERIFY(app.waitForVisibleText(QStringLiteral("Could not start the VPN")));
        QVERIFY(QTest::qWaitFor([&]() { return vpnStateName(controller(app).state()) == QLatin1String("error"); },
                                kPatienceMs));
        QVERIFY(app.waitText(sel::home::connectionToggle, QStringLiteral("Connect")));
        QVERIFY(app.waitHidden(sel::home::exitIpText));

        // A press starts a clean tunnel again.
        const qsizetype starts = stack.startRequests().size();
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QCOMPARE(stack.startRequests().size(), starts + 1);
        QCOMPARE(vpnStateName(controller(app).state()), QStringLiteral("connected"));
        QVERIFY(app.waitText(sel::home::exitIpText, QString::fromLatin1(DemoStack::kExitIp)));
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Disconnected")));
    }

    void networkBackAfterStartRefreshesAStaleConfiguration()
    {
        using platform::ConnectionKind;
        DemoStack stack;
        stack.start();
        auto connectivity = std::make_shared<FakeConnectivity>();
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        ActualizationSettings actualization;
        actualization.builtInSources = {RelaySource{QStringLiteral("image"), stack.relayUrl()}};
        actualization.probes = E2eApp::busyMachineLimits().probes;
        // The harness trusts the stack's authority from its constructor on.
        actualization.probes.ssl.addCaCertificate(stack.ca());
        actualization.nowMs = [&now]() { return now; };
        E2eApp::Options options;
        options.extra.push_back(connectivityChangesProvider.overrideWithValue(
            std::static_pointer_cast<platform::ConnectivityMonitor>(connectivity)));
        options.extra.push_back(actualizationSettingsProvider.overrideWithValue(actualization));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
        app.settle();
        const QString relayImage = QUrl(stack.relayUrl()).fileName();
        const int atStart = relayRequests(stack, relayImage);
        QVERIFY(atStart > 0);

        // Seven hours on, the configuration is stale: offline, then back.
        now += 7 * 3600 * 1000;
        connectivity->fire({ConnectionKind::none});
        connectivity->fire({ConnectionKind::wifi});
        QTRY_VERIFY_WITH_TIMEOUT(relayRequests(stack, relayImage) > atStart, kPatienceMs);
    }
};

NORVA_TEST_MAIN(TestE2eFaults)
#include "tst_e2e_faults.moc"
