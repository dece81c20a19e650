// The splash screen's start-up with injected waits: the minimum display, the
// time limit, failures, where it leads, and the retry screen that runs it
// again (joining a refresh that still runs).

#include "backend/access_key_store.h"
#include "core/app_config.h"
#include "core/router.h"
#include "core/startup_providers.h"
#include "fakes/memory_secure_store.h"
#include "shell/router_provider.h"
#include "shell/routes.h"
#include "shell/splash.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QTest>

using namespace norva;
using namespace std::chrono_literals;
using norva::test::QmlFixture;

namespace {

// Waits that end only when the test says so.
struct Gates {
    std::vector<SharedCompletion<>> minimumWaits;
    bool minimumEndsAtOnce = false;

    SplashTiming timing(std::chrono::milliseconds timeout)
    {
        SplashTiming timing{800ms, timeout, {}};
        timing.wait = [this](std::chrono::milliseconds) -> QCoro::Task<> {
            if (minimumEndsAtOnce)
                co_return;
            // The frame holds only the wait, not the gate: once the gates
            // are dropped unopened, the wait ends instead of holding itself.
            auto wait = [this]() {
                SharedCompletion<> gate;
                minimumWaits.push_back(gate);
                return gate.wait();
            }();
            co_await std::move(wait);
        };
        return timing;
    }
    void endMinimumWaits()
    {
        for (auto &gate : minimumWaits)
            if (!gate.isDone())
                gate.complete();
    }
};

QCoro::Task<> waitFor(SharedCompletion<> gate)
{
    auto wait = gate.wait();
    co_await std::move(wait);
}

std::vector<Override> splashOverrides(Gates &gates, std::chrono::milliseconds timeout, StartupTask task)
{
    return {
        splashTimingProvider.overrideWithValue(gates.timing(timeout)),
        startupTaskProvider.overrideWithValue(std::move(task)),
    };
}

// A start-up run by runSplashStartup; `target` is set when it ends.
struct Run {
    std::optional<QString> target;
    void start(ProviderContainer &container)
    {
        [](ProviderContainer &container, std::optional<QString> &target) -> QCoro::Task<> {
            auto run = runSplashStartup(container);
            target = co_await std::move(run);
        }(container, target);
    }
};

void saveRender(QmlFixture &fixture, const char *name)
{
    const QString folder = qEnvironmentVariable("NORVA_RENDER_DIR");
    if (!folder.isEmpty())
        fixture.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// The router views with the start screens of this area and stand-ins for
// every other screen; signed out.
struct SplashViews {
    std::shared_ptr<AccessKeyStore> keys = std::make_shared<AccessKeyStore>(
        std::make_shared<fakes::MemorySecureStore>(), std::nullopt);
    std::unique_ptr<QmlFixture> fixture;

    explicit SplashViews(std::vector<Override> overrides)
    {
        auto store = keys;
        overrides.push_back(accessKeyStoreProvider.overrideWithValue(store));
        overrides.push_back(clientEnvironmentProvider.overrideWithValue(ClientEnvironment{}));
        // The support dialog's contacts come from the configuration.
        overrides.push_back(appConfigProvider.overrideWithValue(AppConfig{}));
        fixture = std::make_unique<QmlFixture>(std::move(overrides));
        // Screens of other parts of the client show as stand-ins.
        fixture->standIn(test::screensOtherThan(appRoutes(), {"SplashScreen", "RetryScreen"}));
    }
    AppRouter &router() { return *fixture->container().read(routerProvider); }
    bool load()
    {
        return fixture->load(QStringLiteral(R"(
Item {
    RouterView { anchors.fill: parent }
    DialogHost { objectName: "dialogHost"; anchors.fill: parent }
})"));
    }
};

} // namespace

class TestSplash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Where the start-up leads, and that it never leads before the minimum
    // display time has passed.
    void outcome_data()
    {
        QTest::addColumn<QString>("task"); // "done", "fails", "throws at call", "never"
        QTest::addColumn<QString>("target");
        QTest::newRow("finishes early, waits for the minimum") << "done"
                                                               << "/home";
        QTest::newRow("fails at once, leads on after the minimum") << "fails"
                                                                   << "/retry";
        QTest::newRow("throws before returning a task") << "throws at call"
                                                        << "/retry";
        QTest::newRow("never finishes: the limit") << "never"
                                                   << "/retry";
    }
    void outcome()
    {
        QFETCH(QString, task);
        QFETCH(QString, target);
        Gates gates;
        SharedCompletion<> never;
        int calls = 0;
        StartupTask startup = [task, never, &calls]() -> QCoro::Task<> {
            ++calls;
            if (task == QLatin1String("throws at call"))
                throw std::runtime_error("no start-up today");
            return [](QString task, SharedCompletion<> never) -> QCoro::Task<> {
                if (task == QLatin1String("fails"))
                    throw std::runtime_error("relays unreachable");
                if (task == QLatin1String("never"))
                    co_await waitFor(never);
            }(task, never);
        };
        ProviderContainer container(splashOverrides(gates, 30ms, startup));
        Run run;
        run.start(container);
        QCOMPARE(calls, 1);
        // The task has ended (or timed out) but the minimum has not. A task
        // that ends has ended by now; only the limit takes time, and
        // waiting it out is the point of that case.
        if (task == QLatin1String("never"))
            test::spin(100ms);
        else
            test::flushEvents();
        QVERIFY(!run.target);
        gates.endMinimumWaits();
        QTRY_VERIFY(run.target.has_value());
        QCOMPARE(*run.target, target);
        // A task that outlived its limit was not stopped; its late end changes nothing.
        if (task == QLatin1String("never")) {
            QVERIFY(!never.isDone());
            never.complete();
            test::flushEvents();
        }
        QCOMPARE(calls, 1);
    }

    void splashLeadsSignedOutUserToAuth()
    {
        Gates gates;
        SplashViews views(splashOverrides(gates, 10s, []() -> QCoro::Task<> { co_return; }));
        QVERIFY(views.load());
        QVERIFY(views.fixture->find(QStringLiteral("splashScreen")));
        QVERIFY(views.fixture->find(QStringLiteral("splashLogo")));
        saveRender(*views.fixture, "splash");
        test::flushEvents();
        QCOMPARE(views.router().location(), QStringLiteral("/splash"));
        gates.endMinimumWaits();
        QTRY_COMPARE(views.router().location(), QStringLiteral("/auth"));
    }

    // A splash that is no longer shown when the start-up ends leads nowhere.
    void splashLeftEarlyDoesNotNavigate()
    {
        Gates gates;
        SplashViews views(splashOverrides(gates, 10s, []() -> QCoro::Task<> { co_return; }));
        QVERIFY(views.load());
        views.router().go(QStringLiteral("/retry"));
        views.fixture->settle();
        gates.endMinimumWaits();
        test::flushEvents();
        QCOMPARE(views.router().location(), QStringLiteral("/retry"));
    }

    // The first start-up times out while its refresh goes on; "Retry" runs the
    // start-up again, which joins that refresh instead of starting another.
    void retryJoinsTheRunningRefresh()
    {
        Gates gates;
        gates.minimumEndsAtOnce = true;
        auto flight = std::make_shared<SingleFlight<>>();
        auto refreshes = std::make_shared<int>(0);
        SharedCompletion<> relays;
        StartupTask startup = [flight, refreshes, relays]() {
            return flight->run([refreshes, relays]() {
                ++*refreshes;
                return waitFor(relays);
            });
        };
        SplashViews views(splashOverrides(gates, 50ms, startup));
        QVERIFY(views.load());
        QTRY_COMPARE(views.router().location(), QStringLiteral("/retry"));
        views.fixture->settle();
        QQuickItem *retry = views.fixture->find(QStringLiteral("retryScreen"));
        QVERIFY(retry);
        QCOMPARE(views.fixture->find(sel::shell::startErrorMessage)->property("text").toString(),
                 QStringLiteral("No internet connection"));
        saveRender(*views.fixture, "retry");

        views.fixture->clickAt(views.fixture->find(sel::shell::retryButton));
        QCOMPARE(views.router().location(), QStringLiteral("/splash"));
        relays.complete();
        QTRY_COMPARE(views.router().location(), QStringLiteral("/auth"));
        QCOMPARE(*refreshes, 1);
    }

    void retryScreenNeedHelpOpensSupport()
    {
        Gates gates;
        SplashViews views(splashOverrides(gates, 10s, []() -> QCoro::Task<> { co_return; }));
        QVERIFY(views.load());
        views.router().go(QStringLiteral("/retry"));
        views.fixture->settle();
        QQuickItem *help = views.fixture->find(sel::shared::needHelpButton);
        QVERIFY(help);
        QCOMPARE(help->property("label").toString(), QStringLiteral("Need help?"));
        views.fixture->clickAt(help);
        views.fixture->settle();
        QCOMPARE(views.fixture->find(sel::kit::dialogHost)->property("count").toInt(), 1);
        QCOMPARE(views.router().location(), QStringLiteral("/retry"));
    }
};

NORVA_TEST_MAIN(TestSplash)
#include "tst_splash.moc"
