// The exit IP against a plain HTTP server on loopback: what counts as an
// address, the request's limits, and the lookup's generations and retries
// over the real connection controller (scripted engine).

#include "fakes/scripted_engine.h"
#include "fakes/scripted_http_server.h"
#include "home/exit_ip.h"
#include "home/home_stack.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace norva::fakes;
using namespace std::chrono_literals;

namespace {

ScriptedHttpServer::Options plainHttp()
{
    ScriptedHttpServer::Options options;
    options.mode = ScriptedHttpServer::Mode::http;
    return options;
}

// The connection limit is roomy because no test here aims at it; the two 300 ms limits are the
// ones that stalled and dripping replies run into.
IpCheckLimits shortLimits()
{
    IpCheckLimits limits;
    limits.connectTimeout = 2s;
    limits.responseTimeout = 300ms;
    limits.bodyTimeout = 300ms;
    return limits;
}

// Turns a missing address into visible text, so one string comparison covers both cases and a
// failure prints readably.
QString shown(const std::optional<QString> &address)
{
    return address.value_or(QStringLiteral("<none>"));
}

// Waits that are recorded and, while `hold` is set, wait on a gate.
struct RecordedDelays {
    // Held by pointer because delay() hands out copies: the closure and the test must see the same
    // list, flag and gate.
    std::shared_ptr<QList<qint64>> waits = std::make_shared<QList<qint64>>();
    std::shared_ptr<bool> hold = std::make_shared<bool>(false);
    std::shared_ptr<SharedCompletion<>> gate = std::make_shared<SharedCompletion<>>();

    ExitIpNotifier::Delay delay() const
    {
        return [waits = waits, hold = hold, gate = gate](std::chrono::milliseconds ms) -> QCoro::Task<> {
            // Recorded before the gate, so a test can wait for the entry and know that the lookup
            // has reached this pause.
            waits->append(ms.count());
            if (*hold) {
                // A copy in the coroutine's own frame. release() replaces *gate while this wait is
                // pending, and the waiter must stay on the completion it began with.
                auto wait = *gate;
                co_await wait.wait();
            }
        };
    }
    void release()
    {
        // The fresh gate goes in before the old one opens. A waiter that resumes inside complete()
        // and pauses again then blocks on the new gate instead of passing through the finished
        // one. `hold` is left as it was.
        auto open = *gate;
        *gate = SharedCompletion<>();
        open.complete();
    }
};

// The real lookup, counting the fetches that have ended (answered or failed).
class CountingLookup : public IpLookupService {
public:
    explicit CountingLookup(IpCheckLimits limits) : m_inner(limits) {}
    QCoro::Task<IpCheckResult> fetchIpCheck(ScopeGuard owner, QString url) override
    {
        // A copy of the pointer in the coroutine's frame, so the count can still be updated after
        // the await without touching `this`.
        const std::shared_ptr<int> count = ended;
        std::exception_ptr failure;
        std::optional<IpCheckResult> result;
        // The exception is kept and rethrown later, so answers, failures and cancellation all pass
        // the one increment below, and the caller still sees the same error.
        try {
            result.emplace(co_await m_inner.fetchIpCheck(std::move(owner), std::move(url)));
        } catch (...) {
            failure = std::current_exception();
        }
        ++*count;
        if (failure)
            std::rethrow_exception(failure);
        co_return IpCheckResult(*result);
    }
    // Counts fetches that are over, whereas ExitIpHome::lookups() counts requests that reached the
    // server; a fetch in flight shows up only in the latter.
    std::shared_ptr<int> ended = std::make_shared<int>(0);

private:
    HttpIpLookupService m_inner;
};

// The whole chain for a lookup: scripted engine, real controller, notifier, counting service and
// loopback server. `stack` is declared after the server and the engine, so it is destroyed before
// them.
struct ExitIpHome {
    ExitIpHome()
    {
        HomeStackOptions options;
        options.engine = engine;
        options.ipCheckUrl = server.url(QStringLiteral("/json"));
        options.extra.push_back(ipLookupProvider.overrideWithValue(std::shared_ptr<IpLookupService>(lookup)));
        stack = std::make_unique<HomeStack>(std::move(options));
        exitIp = stack->container->read(exitIpProvider);
        // Must happen before connect(): the recorded delays return at once, while the notifier's
        // first wait would otherwise take real time.
        exitIp->setDelay(delays.delay());
    }
    // The controller's task runs to its end first, then the engine reports the state. The notifier
    // learns of it through the controller, not from this call.
    void connect()
    {
        runTask(stack->controller->zorudir());
        engine->emitState(VpnZorudirionState::connected);
    }
    int lookups() const { return int(server.requests().size()); }

    ScriptedHttpServer server{plainHttp()};
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>(calls);
    RecordedDelays delays;
    std::shared_ptr<CountingLookup> lookup = std::make_shared<CountingLookup>(shortLimits());
    std::unique_ptr<HomeStack> stack;
    ExitIpNotifier *exitIp = nullptr;
};

} // namespace

// The slots up to errorStatusIsAnAnswer() call the lookup service directly, with no controller.
// The later ones go through the notifier, where the waits, retries and dropping of outdated
// answers take place.
class TestExitIp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookup_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("address");

        QTest::newRow("blanks around the address") << 200 << QByteArray(R"({"ip":" 1.2.3.4 "})") << "1.2.3.4";
        QTest::newRow("IPv6") << 200 << QByteArray(R"({"country":"DE","ip":"2001:db8::1"})") << "2001:db8::1";
        // A JSON number is accepted and turned into text, which also shows that the value is not
        // checked for being a well-formed address.
        QTest::newRow("numeric ip") << 200 << QByteArray(R"({"ip":1234})") << "1234";
        QTest::newRow("204") << 204 << QByteArray() << "<none>";
        // The status decides before the body does: a usable address in an error reply is ignored.
        QTest::newRow("500 with an address") << 500 << QByteArray(R"({"ip":"1.2.3.4"})") << "<none>";
        QTest::newRow("empty body") << 200 << QByteArray() << "<none>";
        QTest::newRow("JSON array") << 200 << QByteArray(R"(["1.2.3.4"])") << "<none>";
        QTest::newRow("not JSON") << 200 << QByteArray("1.2.3.4") << "<none>";
        QTest::newRow("missing ip") << 200 << QByteArray(R"({"addr":"1.2.3.4"})") << "<none>";
        QTest::newRow("null ip") << 200 << QByteArray(R"({"ip":null})") << "<none>";
        QTest::newRow("blank ip") << 200 << QByteArray("{\"ip\":\" \\t \"}") << "<none>";
        // 0xC3 opens a two-byte sequence and 0x28 cannot continue it. The ip field itself is
        // intact, so this shows that bad bytes elsewhere reject the whole body.
        QTest::newRow("invalid UTF-8") << 200 << QByteArray("{\"ip\":\"1.2.3.4\",\"x\":\"\xC3\x28\"}") << "<none>";
        // 70 * 1024 letters plus 25 bytes of JSON make 71705 bytes, over the limit of 65536. The
        // next row makes 61465 and passes, so the pair brackets the limit without testing its
        // exact edge.
        QTest::newRow("body over 64 KiB")
            << 200 << (QByteArray("{\"ip\":\"1.2.3.4\",\"pad\":\"") + QByteArray(70 * 1024, 'a') + "\"}") << "<none>";
        QTest::newRow("just under 64 KiB")
            << 200 << (QByteArray("{\"ip\":\"1.2.3.4\",\"pad\":\"") + QByteArray(60 * 1024, 'a') + "\"}") << "1.2.3.4";
    }
    void lookup()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, address);
        ScriptedHttpServer server(plainHttp());
        server.route(QStringLiteral("/json"), ScriptedReply::json(body, status));
        HttpIpLookupService service(shortLimits());
        QCOMPARE(shown(runTask(lookupPublicIp(m_owner.guard(), service, server.url(QStringLiteral("/json"))))),
                 address);
        // Holds for the failing rows too: lookupPublicIp() does not retry, which is left to the
        // notifier.
        QCOMPARE(int(server.requests().size()), 1);
        const RecordedRequest &request = server.requests().front();
        QCOMPARE(request.method, QByteArray("GET"));
        // A plain client: none of the API's headers.
        QVERIFY(!request.header("X-Access-Key"));
        QVERIFY(!request.header("X-HWID"));
    }

    // Requests that never finish end at their limits and count as no address.
    void limits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("never answers") << "stall"
                                       << "IP check timed out waiting for the response";
        QTest::newRow("drips the body") << "drip"
                                        << "IP check timed out reading the body";
        // Compared as a prefix, since the text that follows comes from the network failure and may
        // vary.
        QTest::newRow("closes without a reply") << "close"
                                                << "IP check failed: ";
        QTest::newRow("bad URL") << "url"
                                 << "IP check URL is not a valid http(s) URL";
    }
    void limits()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        ScriptedHttpServer server(plainHttp());
        ScriptedReply reply = ScriptedReply::json("{\"ip\":\"1.2.3.4\",\"pad\":\"" + QByteArray(400, 'a') + "\"}");
        if (kind == u"stall")
            reply.stall = true;
        if (kind == u"drip") {
            // The body is 425 bytes, so 4 at a time takes 107 chunks. The 50 ms gaps are well
            // below the 300 ms limit, so the fetch can end early only if the limit covers the body
            // as a whole and not the silence between chunks.
            reply.dripChunk = 4;
            reply.dripInterval = 50ms; // about 5 s for the whole body
        }
        if (kind == u"close")
            reply.closeWithoutReply = true;
        server.route(QStringLiteral("/json"), reply);
        // The URL is well formed but has the wrong scheme, so this row fails without involving the
        // server.
        const QString url = kind == u"url" ? QStringLiteral("ftp://127.0.0.1/json")
                                           : server.url(QStringLiteral("/json"));
        HttpIpLookupService service(shortLimits());
        QString thrown;
        try {
            // The 10 s allowance outlasts the full drip. If the body limit did not work, the fetch
            // would succeed, `thrown` would stay empty and the prefix check would fail.
            runTask(service.fetchIpCheck(m_owner.guard(), url), 10s);
        } catch (const std::runtime_error &failure) {
            thrown = QString::fromUtf8(failure.what());
        }
        QVERIFY2(thrown.startsWith(error), qPrintable(thrown));
        // The same failure seen one level up: the lookup swallows the error and reports no
        // address.
        QCOMPARE(shown(runTask(lookupPublicIp(m_owner.guard(), service, url), 10s)), QStringLiteral("<none>"));
    }

    // The fetch's reply and timers are its own: once its owner goes, the
    // fetch (and the lookup over it) ends at once with TaskCancelled, not at
    // a limit nobody is left to see.
    void fetchEndsWithItsOwner_data()
    {
        QTest::addColumn<bool>("throughLookup");
        QTest::newRow("fetch") << false;
        QTest::newRow("lookup") << true;
    }
    void fetchEndsWithItsOwner()
    {
        QFETCH(bool, throughLookup);
        ScriptedHttpServer server(plainHttp());
        ScriptedReply silent;
        silent.stall = true;
        server.route(QStringLiteral("/json"), silent);
        HttpIpLookupService service(shortLimits());
        // On the heap so that the test can end the owner's life while the fetch is still running.
        auto owner = std::make_unique<TaskScope>();
        std::optional<QString> outcome;
        // The task refers to this function's locals, so it has to end before they go; resetting
        // the owner below brings that about.
        spawnDetached(QStringLiteral("lookup"), [&]() -> QCoro::Task<> {
            const QString url = server.url(QStringLiteral("/json"));
            try {
                if (throughLookup)
                    co_await lookupPublicIp(owner->guard(), service, url);
                else
                    co_await service.fetchIpCheck(owner->guard(), url);
                outcome = QStringLiteral("ended");
            } catch (const TaskCancelled &) {
                outcome = QStringLiteral("cancelled");
            } catch (const std::exception &error) {
                outcome = QString::fromUtf8(error.what());
            }
        });
        // The request has arrived and will get no reply, so the fetch is certainly in flight when
        // the owner goes.
        QTRY_COMPARE(int(server.requests().size()), 1);
        QVERIFY(!outcome);
        owner.reset();
        // A plain comparison on purpose: the cancellation has to arrive within reset() itself,
        // with no turn of the event loop in between.
        QCOMPARE(outcome, std::optional<QString>(QStringLiteral("cancelled")));
    }

    // An HTTP error status is an answer, not a failure.
    void errorStatusIsAnAnswer()
    {
        ScriptedHttpServer server(plainHttp());
        server.route(QStringLiteral("/json"), ScriptedReply::text("gone", 404));
        HttpIpLookupService service(shortLimits());
        const IpCheckResult result = runTask(
            service.fetchIpCheck(m_owner.guard(), server.url(QStringLiteral("/json"))));
        QCOMPARE(result.statusCode, std::optional<int>(404));
        QCOMPARE(result.body, std::optional<QString>(QStringLiteral("gone")));
    }

    void connectedLooksUpTheAddress()
    {
        ExitIpHome home;
        home.server.route(QStringLiteral("/json"), ScriptedReply::json(R"({"ip":"198.51.100.7"})"));
        home.connect();
        QTRY_COMPARE(shown(home.exitIp->address()), QStringLiteral("198.51.100.7"));
        // One pause of 800 ms comes before the first request, and a success adds no further wait.
        QCOMPARE(*home.delays.waits, (QList<qint64>{800}));
        QCOMPARE(home.lookups(), 1);

        home.engine->emitState(VpnZorudirionState::error);
        // Compared without waiting, so leaving the connected state must clear the address at once.
        QCOMPARE(shown(home.exitIp->address()), QStringLiteral("<none>"));
    }

    void disconnectDuringTheFirstWaitMakesNoRequest()
    {
        ExitIpHome home;
        home.server.route(QStringLiteral("/json"), ScriptedReply::json(R"({"ip":"198.51.100.7"})"));
        *home.delays.hold = true;
        home.connect();
        // Once the wait is recorded, the lookup is parked on the gate and has sent nothing.
        QTRY_COMPARE(*home.delays.waits, (QList<qint64>{800}));
        runTask(home.stack->controller->disconnect());
        home.engine->emitState(VpnZorudirionState::disconnected);
        // Opened after the disconnect, so the lookup resumes into a changed state and has to
        // notice that it is outdated.
        home.delays.release();
        // Gives the resumed lookup a turn; otherwise a count of 0 could simply mean that it had
        // not run yet.
        flushEvents();
        QCOMPARE(home.lookups(), 0);
        QCOMPARE(shown(home.exitIp->address()), QStringLiteral("<none>"));
    }

    // connected -> reconnecting -> connected while the first answer is on its
    // way: only the second lookup's answer is kept.
    void onlyTheNewestLookupWrites()
    {
        ExitIpHome home;
        ScriptedReply slow = ScriptedReply::json(R"({"ip":"203.0.113.1"})");
        slow.delay = 400ms;
        // Replies are used in order, so the slow one belongs to the first request and the quick
        // one to the second.
        home.server.enqueue(QStringLiteral("/json"), slow);
        home.server.enqueue(QStringLiteral("/json"), ScriptedReply::json(R"({"ip":"198.51.100.7"})"));
        home.connect();
        // The first request must have reached the server before the reconnect, or the second
        // lookup could take the slow reply.
        QTRY_COMPARE(home.lookups(), 1);
        runTask(home.stack->controller->reconnect());
        QCOMPARE(vpnStateName(home.stack->controller->state()), QStringLiteral("reconnecting"));
        home.engine->emitState(VpnZorudirionState::connected);
        QTRY_COMPARE(shown(home.exitIp->address()), QStringLiteral("198.51.100.7"));
        // The first lookup ends (its answer is late) and is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(*home.lookup->ended, 2, 5000);
        test::flushEvents();
        // Still two: the outdated lookup has ended, whether with a reply or at its 300 ms limit,
        // and did not start a retry.
        QCOMPARE(home.lookups(), 2);
        QCOMPARE(shown(home.exitIp->address()), QStringLiteral("198.51.100.7"));
    }

    void eightFailedTriesThenNothing()
    {
        ExitIpHome home;
        home.server.route(QStringLiteral("/json"), ScriptedReply::withStatus(503));
        home.connect();
        // The ninth wait follows the eighth failure, so waiting for it and then flushing would
        // reveal a ninth request. The recorded delays return at once, so the 40.3 s of waits cost
        // no real time.
        QTRY_COMPARE(home.delays.waits->size(), 9);
        flushEvents();
        // After the initial 800, the wait starts at 500 and doubles up to a ceiling of 8000:
        // request 1 is followed by 500, request 2 by 1000, request 5 by 8000, and so on to request
        // 8.
        QCOMPARE(*home.delays.waits, (QList<qint64>{800, 500, 1000, 2000, 4000, 8000, 8000, 8000, 8000}));
        QCOMPARE(home.lookups(), 8);
        QCOMPARE(shown(home.exitIp->address()), QStringLiteral("<none>"));
    }

    // Made while already connected (a tunnel adopted at start-up, before the
    // home screen first asks): the present state is looked up as well, once.
    void madeWhileConnectedLooksUpThePresentState()
    {
        // ExitIpHome does not fit here, because it creates the notifier before anything is
        // connected. This notifier also keeps its own delay, so its first wait takes real time.
        ScriptedHttpServer server(plainHttp());
        server.route(QStringLiteral("/json"), ScriptedReply::json(R"({"ip":"198.51.100.7"})"));
        auto calls = std::make_shared<QStringList>();
        auto engine = std::make_shared<ScriptedEngine>(calls);
        engine->statusAnswer = {true, std::nullopt, std::nullopt}; // the service already runs a tunnel
        HomeStackOptions options;
        options.engine = engine;
        options.ipCheckUrl = server.url(QStringLiteral("/json"));
        HomeStack stack(std::move(options));
        // The order is the point of the test: the controller must be connected before the notifier
        // is first read.
        QTRY_COMPARE(vpnStateName(stack.controller->state()), QStringLiteral("connected"));
        ExitIpNotifier *exitIp = stack.container->read(exitIpProvider);
        QTRY_COMPARE(shown(exitIp->address()), QStringLiteral("198.51.100.7"));
        // A second request here would mean that the present state had been looked up twice, once
        // on creation and once as a change.
        QCOMPARE(int(server.requests().size()), 1);

        // A later change to connected looks up again.
        runTask(stack.controller->reconnect());
        engine->emitState(VpnZorudirionState::connected);
        QTRY_COMPARE(int(server.requests().size()), 2);
    }

private:
    // The owner of the lookups the tests start; open for the whole run.
    TaskScope m_owner;
};

NORVA_TEST_GUILESS_MAIN(TestExitIp)
#include "tst_exit_ip.moc"
