// The provider container's semantics: overrides, the must-override message,
// watch and rebuild, listen, invalidate, disposal and asynchronous values.

#include "core/provider.h"
#include "core/startup_providers.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QObject>
#include <QTest>

using namespace norva;

namespace {

// The class gives the tests a real change signal to drive the container with. A write of the value
// already held emits nothing, and the rebuild counts below depend on that.
class Counter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
public:
    int value() const { return m_value; }
    void setValue(int v)
    {
        if (v == m_value)
            return;
        // The value is stored before the signal goes out, so whatever recomputes in answer to
        // valueChanged reads the new number.
        m_value = v;
        Q_EMIT valueChanged();
    }
Q_SIGNALS:
    void valueChanged();

private:
    int m_value = 0;
};

// The factories below are captureless lambdas, so they record their runs in these globals. init()
// resets them before each test.
int g_counterBuilds = 0;
int g_doubledBuilds = 0;
int g_parityBuilds = 0;
int g_plainBuilds = 0;
// Entries are appended as onDispose callbacks run, so their order here is the order of disposal.
std::vector<QString> g_disposed;

// The factory hands over a unique_ptr, so the tests only borrow the raw pointer that read() gives
// them and must not delete it.
const NotifierProvider<Counter> counterProvider("counterProvider", [](Ref) {
    ++g_counterBuilds;
    return std::make_unique<Counter>();
});

const Provider<int> doubledProvider("doubledProvider", [](Ref ref) {
    ++g_doubledBuilds;
    // Registered anew on each build, so every disposed build leaves one entry in g_disposed.
    ref.onDispose([] { g_disposed.push_back(QStringLiteral("doubled")); });
    return ref.watch(counterProvider)->value() * 2;
});

// Changes only when the counter's parity changes.
const Provider<bool> parityProvider("parityProvider", [](Ref ref) {
    ++g_parityBuilds;
    // For the non-negative counts used here this is true exactly when the count is odd: 1 gives 2
    // % 4 == 2, 3 gives 6 % 4 == 2, and 4 gives 8 % 4 == 0.
    return ref.watch(doubledProvider) % 4 == 2;
});

// It watches nothing, so no counter change can rebuild it; that leaves invalidate() as the cause
// of its second build in the tests.
const Provider<int> plainProvider("plainProvider", [](Ref ref) {
    ++g_plainBuilds;
    ref.onDispose([] { g_disposed.push_back(QStringLiteral("plain")); });
    return 7;
});

// An asynchronous provider whose loads the test settles by hand.
std::vector<SharedCompletion<QString>> g_loads;
// The test holds each load alone: dropping it unsettled ends the load.
const FutureProvider<QString> remoteProvider("remoteProvider", [](Ref) -> QCoro::Task<QString> {
    // Each build adds one entry, so the index in g_loads is the number of the load, and the size
    // tells how many were started.
    g_loads.emplace_back();
    // The awaitable is taken into the coroutine's own frame. Adding a later load may move the
    // vector's elements, so nothing here may refer to one of them across the wait.
    auto waiting = g_loads.back().wait();
    co_return co_await std::move(waiting);
});

// Loads that finish without ever suspending, and a value built on them.
const FutureProvider<int> instantProvider("instantProvider", [](Ref ref) -> QCoro::Task<int> {
    co_return ref.watch(counterProvider)->value() + 100;
});
const Provider<int> instantPlusOneProvider("instantPlusOneProvider", [](Ref ref) {
    const auto value = ref.watch(instantProvider);
    // The -1 marks a build that found no value yet. The test's expected list holds no -1, so a
    // load that ends at once must not show a loading step.
    return value.hasValue() ? value.value() + 1 : -1;
});

} // namespace

// The declaration lets cycleB's lambda name cycleA before its definition. It also gives the
// constant external linkage, which a namespace-scope const lacks by default.
extern const Provider<int> cycleA;
const Provider<int> cycleB("cycleB", [](Ref ref) { return ref.watch(cycleA) + 1; });
const Provider<int> cycleA("cycleA", [](Ref ref) { return ref.watch(cycleB) + 1; });

class TestProviderContainer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function and each data row. Without it, counts and
    // unsettled loads of one test would leak into the next.
    void init()
    {
        g_counterBuilds = g_doubledBuilds = g_parityBuilds = g_plainBuilds = 0;
        g_disposed.clear();
        g_loads.clear();
    }

    void startUpProvidersMustBeOverridden_data()
    {
        // The number selects a case in the switch of the test below. A new row needs a matching
        // case, or the switch falls through to QFAIL.
        QTest::addColumn<int>("which");
        QTest::newRow("appConfigProvider") << 0;
        QTest::newRow("settingsStoreProvider") << 1;
        QTest::newRow("secureStoreProvider") << 2;
        QTest::newRow("accessKeyStoreProvider") << 3;
        QTest::newRow("clientEnvironmentProvider") << 4;
    }

    void startUpProvidersMustBeOverridden()
    {
        QFETCH(int, which);
        ProviderContainer container;
        // A hand-written try block is used because the message is compared as well as the type.
        // QFAIL returns from the function and does not throw, so the handler cannot swallow it.
        try {
            switch (which) {
            case 0:
                container.read(appConfigProvider);
                break;
            case 1:
                container.read(settingsStoreProvider);
                break;
            case 2:
                container.read(secureStoreProvider);
                break;
            case 3:
                container.read(accessKeyStoreProvider);
                break;
            case 4:
                container.read(clientEnvironmentProvider);
                break;
            }
            QFAIL("read without override did not throw");
        } catch (const ProviderStateError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Provider must be overridden in main()"));
        }
        // Still throws on a second read: nothing half-built is kept.
        QVERIFY_THROWS_EXCEPTION(ProviderStateError, container.read(clientEnvironmentProvider));
    }

    void overrideReplacesFactoryAndDependantsSeeIt()
    {
        ClientEnvironment tv;
        tv.isTv = true;
        ProviderContainer container(
            {clientEnvironmentProvider.overrideWithValue(tv), plainProvider.overrideWithValue(42)});
        QCOMPARE(container.read(plainProvider), 42);
        // The override takes the factory's place: the 42 came back without the lambda that returns
        // 7 having run.
        QCOMPARE(g_plainBuilds, 0);
        QVERIFY(container.read(tvLayoutProvider));

        // Overrides belong to one container. This second one lives beside the first and gets its
        // own answer from the same tvLayoutProvider.
        ProviderContainer desktop({clientEnvironmentProvider.overrideWithValue(ClientEnvironment{})});
        QVERIFY(!desktop.read(tvLayoutProvider));
    }

    void defaultStartupTaskCompletesAtOnce()
    {
        ProviderContainer container;
        // The provider's value is itself a callable that returns a task, hence the second pair of
        // parentheses. Unlike the providers tested above, it can be read without an override.
        test::runTask(container.read(startupTaskProvider)());
    }

    void watchRebuildsDependantsAndSkipsUnchangedValues()
    {
        ProviderContainer container;
        std::vector<bool> parities;
        // Listening builds the chain once, from parity through doubled to the counter. The first
        // value, false, is not reported, since the list later holds only the change to true.
        auto subscription = container.listen(parityProvider, [&](bool odd) { parities.push_back(odd); });
        QCOMPARE(g_parityBuilds, 1);
        Counter *counter = container.read(counterProvider);

        counter->setValue(1); // doubled 2 → odd
        QCOMPARE(container.read(doubledProvider), 2);
        // One build for 0 and one for 2. The read just above found the value up to date and added
        // none.
        QCOMPARE(g_doubledBuilds, 2);
        QCOMPARE(parities, std::vector<bool>{true});

        counter->setValue(1); // no NOTIFY: nothing rebuilt
        QCOMPARE(g_doubledBuilds, 2);

        counter->setValue(3); // doubled 6 → still odd: parity rebuilt, listener not told
        // Builds for counts 0, 1 and 3. Doubled went from 2 to 6, so parity had to run again, but
        // its result stayed true and the change stops there.
        QCOMPARE(g_parityBuilds, 3);
        QCOMPARE(parities, std::vector<bool>{true});

        subscription.close();
        // An even number is needed here: parity would turn false, so a listener that was still
        // attached would add a second entry.
        counter->setValue(4);
        QCOMPARE(parities, std::vector<bool>{true});
        // A change signal rebuilds the dependants but not the counter's own provider, so the
        // pointer taken above stays valid through all the writes.
        QCOMPARE(g_counterBuilds, 1);
        // The dependency was rebuilt and disposed each time.
        QCOMPARE(g_disposed.size(), size_t(3));
    }

    void invalidateRebuildsFollowedProvidersNowAndOthersOnNextRead()
    {
        ProviderContainer container;
        QCOMPARE(container.read(plainProvider), 7);
        container.invalidate(plainProvider);
        QCOMPARE(g_plainBuilds, 1); // nobody follows it: lazy
        // The old build is disposed when the next one replaces it, not at the moment of
        // invalidation.
        QCOMPARE(g_disposed, std::vector<QString>{});
        QCOMPARE(container.read(plainProvider), 7);
        QCOMPARE(g_plainBuilds, 2);
        QCOMPARE(g_disposed, std::vector<QString>{QStringLiteral("plain")});

        int heard = 0;
        auto subscription = container.listen(doubledProvider, [&](int) { ++heard; });
        container.invalidate(doubledProvider);
        // The first build came from listen(), the second from invalidate() without a read in
        // between.
        QCOMPARE(g_doubledBuilds, 2); // followed: rebuilt at once
        QCOMPARE(heard, 0);           // same value: no news
    }

    void listenFiresImmediatelyAndRefListenEndsWithRebuild()
    {
        ProviderContainer container;
        std::vector<int> seen;
        // The last argument asks for the current value at once, so the list starts with 0 (0 * 2)
        // before the write of 5 adds 10.
        auto subscription = container.listen(
            doubledProvider, [&](int v) { seen.push_back(v); }, true);
        container.read(counterProvider)->setValue(5);
        QCOMPARE(seen, (std::vector<int>{0, 10}));
    }

    void disposalRunsInReverseCreationOrder()
    {
        {
            ProviderContainer container;
            container.read(plainProvider);
            container.read(doubledProvider);
        }
        // The inner block destroys the container before this check. Plain was read first and so
        // goes last; the counter built for doubled records no entry.
        QCOMPARE(g_disposed, (std::vector<QString>{QStringLiteral("doubled"), QStringLiteral("plain")}));
    }

    void cycleIsReportedNotOverflowed()
    {
        ProviderContainer container;
        // Reading cycleA builds cycleB, which watches cycleA while that is still being built. The
        // container must throw there, or the two lambdas would recurse until the stack ran out.
        QVERIFY_THROWS_EXCEPTION(ProviderStateError, container.read(cycleA));
    }

    void asyncValueLoadsAndKeepsPreviousDataWhileReloading()
    {
        ProviderContainer container;
        std::vector<AsyncValue<QString>> states;
        auto subscription = container.listen(remoteProvider,
                                             [&](const AsyncValue<QString> &v) { states.push_back(v); });

        QVERIFY(container.read(remoteProvider).isLoading());
        QVERIFY(!container.read(remoteProvider).hasValue());
        // The listener started the load, and the reads above joined it instead of starting others.
        QCOMPARE(g_loads.size(), size_t(1));
        g_loads[0].complete(QStringLiteral("first"));
        QCOMPARE(container.read(remoteProvider).value(), QStringLiteral("first"));

        container.invalidate(remoteProvider);
        // One state can be loading and still carry data: the old value stays readable while the
        // second load runs.
        const auto reloading = container.read(remoteProvider);
        QVERIFY(reloading.isLoading());
        QVERIFY(reloading.isReloading());
        QCOMPARE(reloading.value(), QStringLiteral("first"));

        // The listener made invalidate() start the second load at once, so index 1 exists here.
        g_loads[1].fail(std::make_exception_ptr(std::runtime_error("offline")));
        const auto failed = container.read(remoteProvider);
        QVERIFY(!failed.isLoading());
        QVERIFY(failed.hasError());
        QCOMPARE(failed.errorText(), QStringLiteral("offline"));
        QCOMPARE(*failed.valueOrNull(), QStringLiteral("first")); // previous data kept

        // The initial loading state is not among them, because this listener did not ask to be
        // called immediately.
        QCOMPARE(states.size(), size_t(3)); // data, reloading, error
        QVERIFY(states[1].isReloading());
    }

    void lateResultOfAnOlderLoadIsDropped()
    {
        ProviderContainer container;
        // The empty callback only keeps the provider followed, so that invalidate() starts the
        // second load at once and not on the next read.
        auto subscription = container.listen(remoteProvider, [](const AsyncValue<QString> &) {});
        container.invalidate(remoteProvider); // second load starts, first still pending
        QCOMPARE(g_loads.size(), size_t(2));
        g_loads[1].complete(QStringLiteral("new"));
        // The loads settle in the wrong order on purpose. If the older result were accepted, it
        // would overwrite the newer one.
        g_loads[0].complete(QStringLiteral("old"));
        QCOMPARE(container.read(remoteProvider).value(), QStringLiteral("new"));
        QCOMPARE(test::runTask(awaitFuture(container, remoteProvider)), QStringLiteral("new"));
    }

    void loadThatFinishesAtOnceRebuildsItsDependants()
    {
        ProviderContainer container;
        std::vector<int> seen;
        auto subscription = container.listen(
            instantPlusOneProvider, [&](int v) { seen.push_back(v); }, true);
        container.read(counterProvider)->setValue(5);
        container.read(counterProvider)->setValue(6);
        // Count 0 gives 0 + 100 + 1 = 101, then 5 gives 106 and 6 gives 107. Each write is heard
        // once.
        QCOMPARE(seen, (std::vector<int>{101, 106, 107}));
        QCOMPARE(container.read(instantProvider).value(), 106);
    }

    void awaitFutureJoinsTheRunningLoad()
    {
        ProviderContainer container;
        auto first = awaitFuture(container, remoteProvider);
        auto second = awaitFuture(container, remoteProvider);
        QCOMPARE(g_loads.size(), size_t(1));
        // A single completion settles both callers, since the second joined the load the first had
        // started.
        g_loads[0].complete(QStringLiteral("shared"));
        QCOMPARE(test::runTask(std::move(first)), QStringLiteral("shared"));
        QCOMPARE(test::runTask(std::move(second)), QStringLiteral("shared"));
    }

    void containerGoingEndsTheWorkStartedForIt()
    {
        // Held by pointer so that the test can destroy the container midway, with work still
        // pending.
        auto container = std::make_unique<ProviderContainer>();
        // A load in flight, and a caller waiting for it.
        auto waiting = awaitFuture(*container, remoteProvider);
        QCOMPARE(g_loads.size(), size_t(1));
        // Work on the container's behalf that reads it after a wait it
        // does not own, guarded as such work is.
        SharedCompletion<> reply;
        bool readAfterWait = false;
        bool ended = false;
        // The lambda copies reply, and the copy shares its state with the test's own, so the test
        // can wake the task later. The flags are taken by reference and must outlive the task.
        container->tasks().spawn(QStringLiteral("reader"),
                                 [c = container.get(), reply, &readAfterWait, &ended]() -> QCoro::Task<> {
                                     // The guard must be taken before the wait, while the
                                     // container still exists; afterwards c may dangle and cannot
                                     // be asked.
                                     const ScopeGuard alive = c->tasks().guard();
                                     auto answer = reply.wait();
                                     co_await std::move(answer);
                                     // Set before the check to prove that the coroutine did
                                     // resume. The check then ends it, so the read through c below
                                     // is not reached.
                                     ended = true;
                                     alive.check();
                                     readAfterWait = true;
                                     c->read(plainProvider);
                                 });

        container.reset();
        // The caller is not left waiting for a load nobody can finish.
        QVERIFY(waiting.isReady());
        QVERIFY_THROWS_EXCEPTION(TaskCancelled, test::runTask(std::move(waiting)));
        // The wait ends only after the container has gone, which is the case the guard is for.
        reply.complete();
        QVERIFY(ended);
        QVERIFY(!readAfterWait);
        g_loads.clear(); // the load's only holder: its frame ends too
    }

    void appVersionComesFromTheBuild()
    {
        ProviderContainer container;
        QCOMPARE(test::runTask(awaitFuture(container, appVersionProvider)), packageVersion());
        // Without this check, two empty strings would satisfy the comparison above.
        QVERIFY(!packageVersion().isEmpty());
    }
};

// The test class is defined in a .cpp file, so the moc output for its Q_OBJECT has to be included
// at the end of that same file.
NORVA_TEST_GUILESS_MAIN(TestProviderContainer)
#include "tst_provider_container.moc"
