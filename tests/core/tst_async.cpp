// Shared completions, single flights, time-outs and detached tasks.

#include "core/async.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QTest>

using namespace norva;
using namespace std::chrono_literals;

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
        spawnDetached(QStringLiteral("x"), []() -> QCoro::Task<> { throw 42; co_return; });
    }
};

NORVA_TEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
