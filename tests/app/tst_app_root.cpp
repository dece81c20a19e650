// The composition root's wiring: the tunnel service's log lines reach the
// app log at their level, redacted; the reactions to the signed-in state run
// in their order on every change.

#include "app/app_root.h"
#include "backend/access_key_store.h"
#include "backend/subscription_profile.h"
#include "core/app_logger.h"
#include "core/redactor.h"
#include "core/startup_providers.h"
#include "engine/server_locations.h"
#include "engine/simulated_vpn_engine.h"
#include "engine/vpn_zorudirion_controller.h"
#include "engine/vpn_zorudirion_providers.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "fakes/scripted_engine.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QTest>

#include <functional>

using namespace norva;
using namespace std::chrono_literals;

// Both tests wire up the real reactions and log forwarding around a simulated or scripted engine
// and in-memory stores, so the outcome depends only on what each test triggers.
class TestAppRoot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void engineLogLinesReachTheLogRedacted_data()
    {
        QTest::addColumn<EngineLogLevel>("engineLevel");
        QTest::addColumn<LogLevel>("logLevel");
        QTest::newRow("debug") << EngineLogLevel::debug << LogLevel::debug;
        QTest::newRow("info") << EngineLogLevel::info << LogLevel::info;
        QTest::newRow("warning") << EngineLogLevel::warning << LogLevel::warning;
        QTest::newRow("error") << EngineLogLevel::error << LogLevel::error;
    }
    void engineLogLinesReachTheLogRedacted()
    {
        QFETCH(EngineLogLevel, engineLevel);
        QFETCH(LogLevel, logLevel);
        // The test registers no values with this redactor, so the address has to be recognised by
        // its form alone.
        auto logger = createAppLogger(std::make_shared<Redactor>());
        auto engine = std::make_shared<SimulatedVpnEngine>();
        forwardEngineLogs(logger, engine);

        // The signal is emitted by hand and checked without running an event loop, so the
        // forwarding has to deliver within the emit.
        Q_EMIT engine->logStream(
            LogLine{QDateTime::currentDateTime(), engineLevel, QStringLiteral("outbound to 203.0.113.7:443 failed")});
        // Exactly one entry: the wiring itself must log nothing, and the line must not be
        // forwarded twice.
        QCOMPARE(logger->history().size(), size_t(1));
        const LogEntry &entry = logger->history().back();
        QCOMPARE(entry.level, logLevel);
        QVERIFY(!entry.message.contains(QStringLiteral("203.0.113.7")));
        // The surviving start shows that only the sensitive part is replaced, not the whole
        // message.
        QVERIFY(entry.message.startsWith(QStringLiteral("outbound to ")));
        QVERIFY(!entry.stackTrace);
    }

    // Started as the root starts them, with the profile and the locations
    // followed as the shell follows them: each sign-out logs the tunnel
    // service out, then loads the profile afresh; each sign-in loads the
    // locations again. The same event twice runs its reactions twice.
    void signedInReactionsRunInOrderOnEveryChange()
    {
        // The engine and both provider overrides append to this one list, which makes the order
        // between them visible. Shared ownership keeps it valid for the closures that hold it.
        auto calls = std::make_shared<QStringList>();
        auto engine = std::make_shared<fakes::ScriptedEngine>(calls);
        // Starts with a stored key, so the first sign-out below leaves a signed-in state and the
        // second one repeats it while already signed out.
        auto keys = std::make_shared<AccessKeyStore>(std::make_shared<fakes::MemorySecureStore>(),
                                                     QStringLiteral("key-1"));
        ProviderContainer container({
            settingsStoreProvider.overrideWithValue(fakes::memorySettings()),
            accessKeyStoreProvider.overrideWithValue(keys),
            vpnZorudirionProvider.overrideWith([engine](Ref) {
                VpnZorudirionController::Dependencies deps;
                deps.clock = []() { return QDateTime::currentDateTime(); };
                deps.engine = engine;
                deps.redactor = std::make_shared<Redactor>();
                deps.buildRequest = []() -> QCoro::Task<VpnStartRequest> { co_return VpnStartRequest{}; };
                deps.reportDisconnect = []() -> QCoro::Task<> { co_return; };
                // An hour each, so that no timer of the controller fires during the test and adds
                // calls of its own.
                deps.timings = {1h, 1h, 1h, 1h};
                auto controller = std::make_unique<VpnZorudirionController>(std::move(deps));
                controller->start();
                return controller;
            }),
            subscriptionProfileProvider.overrideWith([calls](Ref) -> QCoro::Task<SubscriptionProfile> {
                // Recorded on each run of the provider, so a reload shows up as a further entry.
                calls->append(QStringLiteral("profile"));
                co_return SubscriptionProfile{};
            }),
            locationsProvider.overrideWith([calls](Ref) -> QCoro::Task<ServerLocationList> {
                calls->append(QStringLiteral("locations"));
                co_return ServerLocationList{};
            }),
        });
        startSignedInReactions(container);
        // The named subscriptions last until the end of the test. Their callbacks are empty
        // because the entries the providers write to the list are what is checked.
        Subscription profile = container.listen(subscriptionProfileProvider, [](const auto &) {});
        Subscription locations = container.listen(locationsProvider, [](const auto &) {});
        // Lets the initial loads finish here, so that their entries are cleared with the record
        // and not counted towards the first change.
        test::flushEvents();

        // Tasks start at once: the change is made after the record is cleared.
        const auto reactionsTo = [&](const std::function<QCoro::Task<>()> &change) {
            calls->clear();
            // Waits for the change itself; the flush after it lets reactions queued on the event
            // loop run before the record is read.
            test::runTask(change());
            test::flushEvents();
            // A copy, so the filtering leaves the shared record untouched.
            QStringList seen = *calls;
            seen.removeAll(QStringLiteral("status")); // the controller's own look at the service
            return seen.join(QLatin1Char(','));
        };
        const auto signOut = [keys]() { return keys->signOut(); };
        const auto signIn = [keys]() { return keys->saveAccessKey(QStringLiteral("key-2")); };
        // The joined text checks order and count at once: the engine's removal comes first, then a
        // single profile load, and no reload of the locations.
        QCOMPARE(reactionsTo(signOut), QStringLiteral("removeProfile,profile"));
        QCOMPARE(reactionsTo(signOut), QStringLiteral("removeProfile,profile"));
        // The exact match also rules out extra work: a sign-in must neither remove the service's
        // profile nor reload the subscription. The second sign-in saves the same "key-2" again and
        // must still reload the locations.
        QCOMPARE(reactionsTo(signIn), QStringLiteral("locations"));
        QCOMPARE(reactionsTo(signIn), QStringLiteral("locations"));
    }
};

NORVA_TEST_GUILESS_MAIN(TestAppRoot)
#include "tst_app_root.moc"
