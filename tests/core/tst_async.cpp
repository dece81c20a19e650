// Shared completions, single flights, time-outs and detached tasks.

#include "core/async.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace norva;
using namespace std::chrono_literals;

namespace {

// What a coroutine did once its owner went: whether it ran on past its wait
// (into the owner) and whether its frame, with its locals, was released.
struct Probe {
    bool resumedIntoOwner = false;
    bool released = false;
};

// A local of the coroutine: marks the frame released when destroyed.
struct ReleaseMark {
    std::shared_ptr<Probe> probe;
    ~ReleaseMark() { probe->released = true; }
};

// An object that starts work in its own task scope and touches itself after
// each wait, guarded as every owner's coroutine is.
class Worker : public QObject {
public:
    int touched = 0;
    std::optional<SharedCompletion<>> pending; // settled by nobody but the owner

    void start(const QString &wait, SharedCompletion<> outside, std::shared_ptr<Probe> probe)
    {
        pending.emplace();
        QPointer<Worker> self(this);
        tasksOf(this).spawn(QStringLiteral("work"), [self, wait, outside, probe]() -> QCoro::Task<> {
            ReleaseMark mark{probe};
            const TaskScope &scope = tasksOf(self);
            if (wait == QLatin1String("timer")) {
                co_await scope.delay(1h);
            } else if (wait == QLatin1String("own completion")) {
                auto waiting = self->pending->wait();
                co_await std::move(waiting);
            } else if (wait == QLatin1String("until closed")) {
                co_await scope.untilClosed();
            } else if (wait == QLatin1String("own timer")) {
                // The frame holds the only source of its wake-up.
                QTimer timer;
                timer.setSingleShot(true);
                SharedCompletion<> fired;
                QObject::connect(&timer, &QTimer::timeout, [fired]() mutable { fired.complete(); });
                timer.start(1h);
                auto waiting = scope.guard().wait(fired);
                co_await std::move(waiting);
            } else {
                auto waiting = outside.wait();
                co_await std::move(waiting);
            }
            if (!self)
                co_return;
            probe->resumedIntoOwner = true;
            ++self->touched;
        });
    }
};

} // namespace

class TestAsync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { setDetachedFailureHandler({}); }

    void sharedCompletionWakesEveryWaiterWithTheSameOutcome()
    {
        SharedCompletion<int> completion;
        auto a = completion.wait();
        auto b = completion.wait();
        completion.complete(5);
        completion.complete(6); // settled once
        QCOMPARE(test::runTask(std::move(a)), 5);
        QCOMPARE(test::runTask(std::move(b)), 5);
        QCOMPARE(test::runTask(completion.wait()), 5); // late waiter

        SharedCompletion<> failed;
        auto c = failed.wait();
        failed.fail(std::make_exception_ptr(std::runtime_error("boom")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(std::move(c)));
    }

    void singleFlightJoinsRunningWorkAndForgetsFailures()
    {
        SingleFlight<int> flight;
        int starts = 0;
        SharedCompletion<int> gate;
        auto start = [&]() -> QCoro::Task<int> {
            ++starts;
            co_return co_await gate.wait();
        };
        auto first = flight.run(start);
        auto second = flight.run(start);
        QCOMPARE(starts, 1);
        gate.fail(std::make_exception_ptr(std::runtime_error("down")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(std::move(first)));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(std::move(second)));
        QVERIFY(!flight.isRunning());

        gate = SharedCompletion<int>();
        auto retry = flight.run(start);
        QCOMPARE(starts, 2);
        gate.complete(9);
        QCOMPARE(test::runTask(std::move(retry)), 9);
    }

    void timeoutFailsTheWaitButNotTheWork()
    {
        bool finished = false;
        auto work = [&]() -> QCoro::Task<int> {
            co_await delay(150ms);
            finished = true;
            co_return 1;
        };
        try {
            test::runTask(withTimeout(work(), 20ms, QStringLiteral("too slow")));
            QFAIL("no time-out");
        } catch (const TimeoutException &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("too slow"));
        }
        QVERIFY(!finished);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 2000); // the work went on

        QCOMPARE(test::runTask(withTimeout(work(), 2s, QStringLiteral("x"))), 1);
    }

    void droppedCompletionEndsItsWaiters()
    {
        std::optional<SharedCompletion<int>> completion(std::in_place);
        auto a = completion->wait();
        auto b = completion->wait();
        completion.reset(); // nobody can settle it any more
        QVERIFY(a.isReady());
        QVERIFY(b.isReady());
        QVERIFY_THROWS_EXCEPTION(TaskCancelled, test::runTask(std::move(a)));
        QVERIFY_THROWS_EXCEPTION(TaskCancelled, test::runTask(std::move(b)));
        // A waiter alone does not keep a completion: dropped with it.
        auto orphan = SharedCompletion<>().wait();
        QVERIFY(orphan.isReady());
        QVERIFY_THROWS_EXCEPTION(TaskCancelled, test::runTask(std::move(orphan)));

        // Settled first, dropped later: the waiters keep the outcome.
        std::optional<SharedCompletion<int>> settled(std::in_place);
        auto c = settled->wait();
        settled->complete(3);
        settled.reset();
        QCOMPARE(test::runTask(std::move(c)), 3);
    }

    void ownerGoingEndsItsWorkWithoutResumingIntoIt_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<bool>("releasedAtOnce");
        QTest::newRow("timer") << QStringLiteral("timer") << true;
        QTest::newRow("own completion") << QStringLiteral("own completion") << true;
        QTest::newRow("until closed") << QStringLiteral("until closed") << true;
        QTest::newRow("own timer") << QStringLiteral("own timer") << true;
        // Settled by someone else: the frame ends when that comes, and its
        // guard keeps it out of the owner.
        QTest::newRow("outside completion") << QStringLiteral("outside completion") << false;
    }

    void ownerGoingEndsItsWorkWithoutResumingIntoIt()
    {
        QFETCH(QString, wait);
        QFETCH(bool, releasedAtOnce);
        QStringList failures;
        setDetachedFailureHandler([&](const QString &what, const QString &why) { failures << what + ": " + why; });

        // While the owner lives, the work runs to its end.
        SharedCompletion<> outside;
        auto probe = std::make_shared<Probe>();
        auto owner = std::make_unique<Worker>();
        owner->start(QStringLiteral("outside completion"), outside, probe);
        outside.complete();
        QVERIFY(probe->released);
        QVERIFY(probe->resumedIntoOwner);
        QCOMPARE(owner->touched, 1);

        // The owner goes with the work in flight.
        SharedCompletion<> late;
        probe = std::make_shared<Probe>();
        owner->start(wait, late, probe);
        QVERIFY(!probe->released);
        owner.reset();
        QCOMPARE(probe->released, releasedAtOnce);
        late.complete();
        QTRY_VERIFY(probe->released);
        QVERIFY(!probe->resumedIntoOwner);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

        // Work that ends its owner before its first wait.
        bool ranOn = false;
        auto *doomed = new Worker();
        tasksOf(doomed).spawn(QStringLiteral("ends its owner"), [doomed, &ranOn]() -> QCoro::Task<> {
            delete doomed;
            ranOn = true;
            co_return;
        });
        QVERIFY(ranOn);

        // A closed scope starts nothing.
        TaskScope scope;
        scope.close();
        bool started = false;
        scope.spawn(QStringLiteral("late"), [&]() -> QCoro::Task<> {
            started = true;
            co_return;
        });
        QVERIFY(!started);
        QVERIFY(!scope.guard());

        // A wait through a closed scope ends at once; through an open one it
        // gives the outcome and leaves nothing behind in the scope.
        QVERIFY_THROWS_EXCEPTION(TaskCancelled, test::runTask(scope.guard().wait(SharedCompletion<int>())));
        TaskScope open;
        SharedCompletion<int> answer;
        auto got = open.guard().wait(answer);
        answer.complete(4);
        QCOMPARE(test::runTask(std::move(got)), 4);
        open.close();
        QVERIFY(answer.isDone());
    }

    void detachedTaskFailureIsReportedNotThrown()
    {
        QString what, why;
        setDetachedFailureHandler([&](const QString &w, const QString &e) {
            what = w;
            why = e;
        });
        spawnDetached(QStringLiteral("refresh"), []() -> QCoro::Task<> {
            co_await delay(1ms);
            throw std::runtime_error("no network");
        });
        QTRY_COMPARE(why, QStringLiteral("no network"));
        QCOMPARE(what, QStringLiteral("refresh"));

        // A handler that itself throws does not take the loop down either.
        setDetachedFailureHandler([](const QString &, const QString &) { throw 1; });
        spawnDetached(QStringLiteral("x"), []() -> QCoro::Task<> {
            throw 42;
            co_return;
        });
    }
};

NORVA_TEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
