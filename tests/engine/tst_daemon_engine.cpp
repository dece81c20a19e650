// The tunnel-service client against the fake service on loopback.

#include "core/bounded_json.h"
#include "engine/daemon_vpn_engine.h"
#include "engine_recorder.h"
#include "fakes/fake_tunnel_service.h"
#include "support/peer_thread.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace norva;
using namespace std::chrono_literals;
using fakes::FakeTunnelService;
using Reply = FakeTunnelService::Reply;
using fakes::Json;

namespace {

// Upper bound for one awaited task. It is well above the limits the tests give the engine, so the
// engine's own timeout ends a request first and its message is what the test sees.
constexpr auto kLimit = 10s;

// The text form of what a task threw, "" when it succeeded.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    // The engine's errors carry their type name in what(), as in DaemonRpcException(busy, later),
    // so comparing this one text checks the type and the message together.
    try {
        test::runTask(std::move(task), kLimit);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

VpnStartRequest sampleRequest()
{
    VpnStartRequest request;
    request.configuration = QStringLiteral(R"({"log":{"level":"warning"}})");
    request.dnsServers = {QStringLiteral("1.1.1.1")};
    request.splitTunnelMode = QStringLiteral("off");
    request.networkStack = QStringLiteral("mixed");
    // A text that requestsAreNumberedAndSentAsCompactLines looks for in the sent lines and must
    // not find.
    request.notificationTitle = QStringLiteral("not sent");
    return request;
}

} // namespace

// Each test gets a fresh folder and fake service from init() and builds its own engine with
// makeEngine(). Except in the busy-loop test, the service and the engine share this thread's event
// loop, so nothing is answered until runTask(), spin() or a QTRY macro lets the loop turn. The
// usual course is connectFresh(), then a scripted reply or raw bytes, then checks on the task's
// result, the recorder's events and the service's records.
class TestDaemonEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<FakeTunnelService> m_service;

    // Reads the endpoint path from the current service, so init() must have run. Options not set
    // here keep their defaults, among them socketTimeout and maxLineBytes.
    DaemonClientOptions fastOptions() const
    {
        DaemonClientOptions options;
        options.endpointFile = m_service->endpointFile();
        options.helloTimeout = 1s;
        options.startTimeout = 1s;
        options.stopTimeout = 1s;
        options.statusTimeout = 1s;
        // These two values are checked by number: 20 ms doubled three times reaches the limit of
        // 160 ms, and the backoff test expects exactly 20, 40, 80, 160, 160, 160.
        options.initialBackoff = 20ms;
        options.maxBackoff = 160ms;
        return options;
    }

    std::unique_ptr<DaemonVpnEngine> makeEngine(std::optional<DaemonClientOptions> options = std::nullopt) const
    {
        return std::make_unique<DaemonVpnEngine>(options.value_or(fastOptions()), m_service->folder());
    }

    // Connects `engine` and forgets what the service received so far; false
    // (the caller's check stops the test) when it did not connect.
    [[nodiscard]] bool connectFresh(DaemonVpnEngine &engine)
    {
        // Asking for the core version needs a connection. A failed attempt gives an empty string
        // instead of an exception, so the comparison below is what catches it.
        const QString version = test::runTask(engine.coreVersion(), kLimit);
        if (version != m_service->coreVersion || !engine.isConnected()) {
            qWarning() << "not connected; the core version read" << version;
            return false;
        }
        // Also resets the count of accepted connections. After this call a count of 0 means the
        // connection was kept, and 1 means the engine reconnected once.
        m_service->clearRecords();
        return true;
    }

private Q_SLOTS:
    // Runs before each data row as well, so a script, hello mode or token set by one row does not
    // reach the next. When a check fails here, Qt Test does not run the test function, which is
    // why the tests use m_service without a null check.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_service = std::make_unique<FakeTunnelService>(m_root->path());
        QVERIFY(m_service->start());
    }

    // The test's engine is a local variable and already gone. The service goes next, before the
    // folder it was given is deleted.
    void cleanup()
    {
        m_service.reset();
        m_root.reset();
    }

    void callersShareOneConnectionAttempt()
    {
        // QCoro tasks start running when they are created, not when they are awaited. All three
        // calls are therefore under way before the event loop turns once, and they meet while the
        // first attempt is still open.
        auto engine = makeEngine();
        auto status = engine->status();
        auto version = engine->coreVersion();
        auto stop = engine->stop();
        QCOMPARE(test::runTask(std::move(version), kLimit), m_service->coreVersion);
        QVERIFY(!test::runTask(std::move(status), kLimit).running);
        test::runTask(std::move(stop), kLimit);
        // One accepted socket and one hello for three callers; a second of either would mean that
        // a caller had started an attempt of its own.
        QCOMPARE(m_service->connectionsAccepted(), 1);
        QCOMPARE(m_service->requests(QStringLiteral("hello")).size(), 1);
    }

    void requestsAreNumberedAndSentAsCompactLines()
    {
        auto engine = makeEngine();
        test::EngineRecorder recorder(engine.get());
        const VpnStartRequest request = sampleRequest();
        test::runTask(engine->start(request), kLimit);
        test::runTask(engine->stop(), kLimit);
        test::runTask(engine->status(), kLimit);

        // The local options travel as JSON text inside a string, not as a nested object, so their
        // quotes are escaped once more in the line. Building the line with the library spares
        // writing that escaping by hand.
        const std::string options = toLocalOptions(request).dump();
        const nlohmann::ordered_json start{
            {"id", 2},
            {"method", "start"},
            {"params", {{"configuration", request.configuration.toStdString()}, {"localOptionsJson", options}}}};
        // Whole lines are compared, so the order of the members and the absence of spaces count
        // too. The hello takes id 1, the three calls take 2, 3 and 4, and stop and status have no
        // "params" member at all.
        QCOMPARE(m_service->receivedLines(),
                 QStringList({QStringLiteral(R"({"id":1,"method":"hello","params":{"protocolVersion":1,"token":"%1"}})")
                                  .arg(m_service->token()),
                              QString::fromStdString(start.dump()), QStringLiteral(R"({"id":3,"method":"stop"})"),
                              QStringLiteral(R"({"id":4,"method":"status"})")}));
        QVERIFY(!m_service->receivedLines().join(QString()).contains(QStringLiteral("not sent")));
        // States come as event lines apart from the replies, hence the wait. The list begins with
        // "connecting": the engine's first connect publishes no state by itself.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.states(),
                                  QStringList({"state:connecting", "state:connected", "state:disconnected"}), 5000);

        // A new connection numbers from 2 again.
        m_service->clearRecords();
        // The engine reconnects without being asked. Its first line is the new hello with id 1,
        // its second the status it requests on its own, which is the line at index 1 with id 2.
        m_service->dropConnections();
        QTRY_VERIFY_WITH_TIMEOUT(m_service->receivedLines().size() >= 2, 5000);
        QCOMPARE(m_service->receivedLines().at(1), QStringLiteral(R"({"id":2,"method":"status"})"));
    }

    void repliesAreMatchedByIdInAnyOrder()
    {
        m_service->tunnelState = 2;
        // The reply to start is held back for 1 s while status is answered at once, so the replies
        // arrive in the reverse order of the requests.
        m_service->script(QStringLiteral("start"), Reply::withResult(nlohmann::ordered_json::object(), 1s));
        DaemonClientOptions options = fastOptions();
        // fastOptions() limits start to 1 s, the same as the scripted delay. The longer limit
        // keeps a timeout from racing the late reply.
        options.startTimeout = 5s;
        auto engine = makeEngine(options);
        QVERIFY(connectFresh(*engine));
        bool started = false;
        // The engine and the flag are passed as arguments, not captured. The lambda is a temporary
        // that is gone after this statement while the coroutine still runs, and captured values
        // would be gone with it.
        auto start = [](DaemonVpnEngine *engine, bool *started) -> QCoro::Task<> {
            co_await engine->start(sampleRequest());
            *started = true;
        }(engine.get(), &started);
        QCOMPARE(test::runTask(engine->status(), kLimit).running, true); // answered first
        QVERIFY(!started);
        test::runTask(std::move(start), kLimit);
        QVERIFY(started);
        // Both requests used the connection that connectFresh() had opened.
        QCOMPARE(m_service->connectionsAccepted(), 0);
    }

    void incomingLinesBecomeEvents_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("events");
        // The lines bring their own line ends. An empty list of events means that the lines are
        // dropped, and the test body checks that dropping them leaves the connection open.
        auto row = [](const char *name, const char *lines, QStringList events) {
            QTest::newRow(name) << QByteArray(lines) << events;
        };
        row("state 2",
            R"({"type":"state","state":2})"
            "\n",
            {"state:connected"});
        // Error is the highest state, so a number above the range ends there, just as -1 in the
        // next row ends at the lowest, disconnected.
        row("state 7 clamps to error",
            R"({"type":"state","state":7})"
            "\n",
            {"state:error"});
        row("state -1 clamps",
            R"({"type":"state","state":-1})"
            "\n",
            {"state:disconnected"});
        // An absent or null state reads as 0, while a member of the wrong type, such as the text
        // "2" further down, drops the whole line.
        row("state absent",
            R"({"type":"state"})"
            "\n",
            {"state:disconnected"});
        row("state null",
            R"({"type":"state","state":null})"
            "\n",
            {"state:disconnected"});
        row("state 2.9 truncates",
            R"({"type":"state","state":2.9})"
            "\n",
            {"state:connected"});
        // This value fits no integer type, and a plain cast of it would be undefined behaviour in
        // C++. The expected result is the same upper clamp as for 7.
        row("state 1e300",
            R"({"type":"state","state":1e300})"
            "\n",
            {"state:error"});
        row("state as text dropped",
            R"({"type":"state","state":"2"})"
            "\n",
            {});
        // Level and message are both optional: the level becomes info and the text stays empty,
        // which is why the event ends in a colon.
        row("log defaults",
            R"({"type":"log"})"
            "\n",
            {"log:info:"});
        row("log level 0",
            R"({"type":"log","level":0,"message":"m"})"
            "\n",
            {"log:error:m"});
        row("log level 3",
            R"({"type":"log","level":3,"message":"w"})"
            "\n",
            {"log:warning:w"});
        // A level above the range ends at debug, as a state above the range ends at error.
        row("log level 9",
            R"({"type":"log","level":9,"message":"d"})"
            "\n",
            {"log:debug:d"});
        row("log message number dropped",
            R"({"type":"log","message":5})"
            "\n",
            {});
        // One error line gives two events in a fixed order, first the state and then a log at
        // error level. Without a message the word "error" takes its place.
        row("error without message",
            R"({"type":"error"})"
            "\n",
            {"state:error", "log:error:error"});
        row("error with message",
            R"({"type":"error","message":"core died"})"
            "\n",
            {"state:error", "log:error:core died"});
        row("stats",
            R"({"type":"stats","up":1,"down":2,"upSpeed":3,"downSpeed":4,"uptimeMillis":5000})"
            "\n",
            {"stats:1,2,3,4,5000"});
        // Absent members count as 0 and fractions are cut towards zero: 1.9 becomes 1 and -2.5
        // becomes -2, not -3. A negative speed is passed on as it is.
        row("stats defaults and truncation",
            R"({"type":"stats","up":1.9,"downSpeed":-2.5})"
            "\n",
            {"stats:1,0,0,-2,0"});
        row("stats member text dropped",
            R"({"type":"stats","up":"1"})"
            "\n",
            {});
        row("unknown type",
            R"({"type":"bogus","state":2})"
            "\n",
            {});
        // Seven lines and no event: text that is not JSON, an array, an empty line, a line of
        // blanks, an object without a type, a type that is not a string, and a bare number.
        row("garbage", "not json\n[1,2]\n\n   \n{\"foo\":1}\n{\"type\":5}\n42\n", {});
        row("reply to no request",
            R"({"id":99,"result":{}})"
            "\n",
            {});
        // An integer id makes a line a reply, even when it also has a type. No request has the id
        // 77, so nothing is published. In the next row 2.0 is a float, and the same kind of line
        // counts as an event.
        row("integer id with type is a reply",
            R"({"id":77,"type":"state","state":2})"
            "\n",
            {});
        row("float id is not a reply",
            R"({"id":2.0,"type":"state","state":2})"
            "\n",
            {"state:connected"});
        // The three states are ended by CR LF, by a lone CR and by a lone LF. Each has to end a
        // line, and the LF after the first CR must not produce anything of its own.
        row("CR LF and CR line ends",
            "{\"type\":\"state\",\"state\":1}\r\n{\"type\":\"state\",\"state\":2}\r"
            "{\"type\":\"state\",\"state\":0}\n",
            {"state:connecting", "state:connected", "state:disconnected"});
    }

    void incomingLinesBecomeEvents()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, events);
        auto engine = makeEngine();
        QVERIFY(connectFresh(*engine));
        test::EngineRecorder recorder(engine.get());
        m_service->sendRaw(lines);
        // A marker sent behind the row's lines. Once it has arrived, everything before it has been
        // handled, so rows that expect no event need no fixed wait. The comparison below leaves it
        // out again.
        m_service->sendRaw(R"({"type":"log","message":"end"})"
                           "\n");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.events.contains(QStringLiteral("log:info:end")), 5000);
        QCOMPARE(recorder.events.mid(0, recorder.events.size() - 1), events);
        // The connection is still the same one.
        QVERIFY(engine->isConnected());
        // A full round trip is needed here: isConnected() alone could still be true when a close
        // is on its way but not yet noticed.
        test::runTask(engine->status(), kLimit);
        QCOMPARE(m_service->connectionsAccepted(), 0);
    }

    void linesSplitAcrossWritesAreJoined()
    {
        auto engine = makeEngine();
        QVERIFY(connectFresh(*engine));
        test::EngineRecorder recorder(engine.get());
        const QByteArray line = QByteArray("{\"type\":\"log\",\"message\":\"gr\xC3\xBCn\"}\r\n");
        const qsizetype cut = line.indexOf('\xC3') + 1; // inside the two-byte character
        m_service->sendRaw(line.left(cut));
        // Lets the first part arrive by itself; without the pause both writes could reach the
        // engine in one read and the split would not be tested.
        test::spin(50ms);
        // The CR alone has to deliver the line. An engine that waited to see whether an LF follows
        // would leave the check below without its event.
        m_service->sendRaw(line.mid(cut, line.size() - cut - 1)); // all but the LF after CR
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList({QStringLiteral("log:info:grün")}), 5000);
        // Starts with the LF held back above. It belongs to the line already delivered and must
        // add no event, so exactly two are expected, the log and this state.
        m_service->sendRaw("\n"
                           R"({"type":"state","state":2})"
                           "\n");
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 2, 5000);
        QCOMPARE(recorder.events.last(), QStringLiteral("state:connected"));
    }

    // A long line that arrives in many pieces, its CR LF split between two
    // of them and the next line in the same piece as its end.
    void aLongLineInManyPiecesIsReadWhole()
    {
        auto engine = makeEngine();
        QVERIFY(connectFresh(*engine));
        test::EngineRecorder recorder(engine.get());
        // 300 KiB make 75 pieces of 4096 bytes for the message alone. The engine runs with its
        // default maxLineBytes here, which therefore has to stay above this length.
        const QByteArray message(300 * 1024, 'm');
        const QByteArray line = "{\"type\":\"log\",\"message\":\"" + message + "\"}\r";
        for (qsizetype at = 0; at < line.size(); at += 4096)
            m_service->sendRaw(line.mid(at, 4096));
        m_service->sendRaw("\n{\"type\":\"state\",\"state\":2}\n");
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 2, 10000);
        QCOMPARE(recorder.events.last(), QStringLiteral("state:connected"));
        QCOMPARE(recorder.logs.size(), 1);
        // The whole text is compared, so a piece that was lost or doubled would show.
        QCOMPARE(recorder.logs.first().message, QString::fromLatin1(message));
        QVERIFY(engine->isConnected());
    }

    void statusRepliesBecomeStatus_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("running");
        QTest::addColumn<qint64>("since");
        QTest::addColumn<QString>("error");
        // The id is written into the raw reply: the hello takes 1 and this status is the engine's
        // first request, so it is 2. With a wrong id the request would time out, which also reads
        // as "not running" and could hide the mistake in the rows that expect just that.
        QTest::newRow("state 2") << QByteArray(R"({"id":2,"result":{"state":2}})") << true << qint64(0) << QString();
        QTest::newRow("zero since, empty error")
            << QByteArray(R"({"id":2,"result":{"state":2,"connected_since":0,"error":""}})") << true << qint64(0)
            << QString();
        QTest::newRow("since") << QByteArray(R"({"id":2,"result":{"state":2,"connected_since":1700000000123}})") << true
                               << qint64(1700000000123) << QString();
        QTest::newRow("error") << QByteArray(R"({"id":2,"result":{"state":4,"error":"core crashed"}})") << false
                               << qint64(0) << QStringLiteral("core crashed");
        QTest::newRow("null members") << QByteArray(R"({"id":2,"result":{"state":null,"error":null}})") << false
                                      << qint64(0) << QString();
        // From this row on the reply holds no usable status. status() does not throw for any of
        // them but gives a tunnel that is not running, with neither a time nor an error.
        QTest::newRow("result absent") << QByteArray(R"({"id":2})") << false << qint64(0) << QString();
        QTest::newRow("state as text") << QByteArray(R"({"id":2,"result":{"state":"2"}})") << false << qint64(0)
                                       << QString();
        QTest::newRow("result not an object")
            << QByteArray(R"({"id":2,"result":[2]})") << false << qint64(0) << QString();
        QTest::newRow("error reply") << QByteArray(R"({"id":2,"error":{"code":"busy"}})") << false << qint64(0)
                                     << QString();
    }

    void statusRepliesBecomeStatus()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, running);
        QFETCH(qint64, since);
        QFETCH(QString, error);
        m_service->script(QStringLiteral("status"), Reply::rawBytes(reply + '\n'));
        auto engine = makeEngine();
        const VpnStatus status = test::runTask(engine->status(), kLimit);
        QCOMPARE(status.running, running);
        // A time of 0 has to come back as no value at all, not as a date in 1970.
        QCOMPARE(status.connectedSince.has_value(), since > 0);
        if (since > 0)
            QCOMPARE(status.connectedSince->toMSecsSinceEpoch(), since);
        QCOMPARE(status.error.value_or(QString()), error);
        // value_or() above cannot tell an absent error from an empty one. This check can: an empty
        // error text from the service has to become no value.
        QCOMPARE(status.error.has_value(), !error.isEmpty());
    }

    void unusableEndpointIsServiceUnavailable_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("No such file");
        // The parse errors of nlohmann's library quote the text they read last, which is the token
        // here. The engine's message has to leave that part out, and the test body checks that
        // "s3cret" does not appear in it.
        QTest::newRow("not json") << QByteArray("{\"port\": 1, \"token\": \"s3cret-tok")
                                  << QStringLiteral("malformed endpoint.json: ");
        QTest::newRow("array") << QByteArray(R"(["s3cret-token"])") << QStringLiteral("not a JSON object");
        QTest::newRow("no port") << QByteArray(R"({"token":"s3cret-token"})")
                                 << QStringLiteral(R"(endpoint.json missing/invalid "port" or "token")");
        QTest::newRow("port text") << QByteArray(R"({"port":"80","token":"s3cret-token"})")
                                   << QStringLiteral("missing/invalid");
        QTest::newRow("port float") << QByteArray(R"({"port":80.5,"token":"s3cret-token"})")
                                    << QStringLiteral("missing/invalid");
        QTest::newRow("token number") << QByteArray(R"({"port":80,"token":5})") << QStringLiteral("missing/invalid");
        QTest::newRow("port 0") << QByteArray(R"({"port":0,"token":"s3cret-token"})")
                                << QStringLiteral("outside 1..65535");
        QTest::newRow("port 70000") << QByteArray(R"({"port":70000,"token":"s3cret-token"})")
                                    << QStringLiteral("outside 1..65535");
        QTest::newRow("port negative") << QByteArray(R"({"port":-80,"token":"s3cret-token"})")
                                       << QStringLiteral("outside 1..65535");
        // Valid as JSON text, but too large for a double. The library reports this as an
        // out_of_range exception and not as a parse_error, so handling parse errors alone would
        // let it through to the caller.
        QTest::newRow("number too large for any type")
            << QByteArray(R"({"port":7781684258446e42584,"token":"s3cret-token"})")
            << QStringLiteral("a number is out of range");
        // A marker for the test body, not the content of a file.
        QTest::newRow("nobody listening") << QByteArray("refused") << QStringLiteral("refused");
    }

    void unusableEndpointIsServiceUnavailable()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        if (content == "refused") {
            m_service->shutDown(); // the file stays, naming a closed port
        } else {
            m_service->shutDown();
            QFile::remove(m_service->endpointFile());
            // A null array stands for "no file", which an empty array would not: that one would
            // create an empty file and test something else.
            if (!content.isNull()) {
                QFile file(m_service->endpointFile());
                QVERIFY(file.open(QIODevice::WriteOnly));
                // The file is flushed and closed at the end of this block, before the engine reads
                // it.
                file.write(content);
            }
        }
        auto engine = makeEngine();
        QSignalSpy reconnects(engine.get(), &DaemonVpnEngine::reconnectScheduled);
        const QString failure = failureOf(engine->start(sampleRequest()));
        QVERIFY2(failure.startsWith(QStringLiteral("DaemonUnavailableException(daemon unreachable: ")),
                 qPrintable(failure));
        QVERIFY2(failure.contains(expected, Qt::CaseInsensitive), qPrintable(failure));
        QVERIFY2(!failure.contains(QStringLiteral("s3cret")), qPrintable(failure));
        QVERIFY(!failure.contains(m_service->token()));
        // The failure that start() throws is quiet in the other calls: with no service there is no
        // tunnel to report or to stop. failedHellosCloseTheConnection shows the contrast, where
        // the service is there and stop() does throw.
        QCOMPARE(test::runTask(engine->status(), kLimit), VpnStatus{});
        QCOMPARE(test::runTask(engine->coreVersion(), kLimit), QString());
        test::runTask(engine->stop(), kLimit); // quietly
        // Never connected: nothing polls the service.
        test::spin(100ms);
        QCOMPARE(reconnects.size(), 0);
    }

    // What a status asked of the service tells. A service that is not there
    // runs no tunnel; one that does not answer in time (or answers with no
    // status) tells nothing, while status() reads every failure as "not
    // running".
    void answeredStatusTellsNoAnswerFromNotRunning_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("expected"); // "running", "not running" or "no answer"
        QTest::newRow("answered") << QStringLiteral("answered") << QStringLiteral("running");
        QTest::newRow("status not answered in time") << QStringLiteral("status-never") << QStringLiteral("no answer");
        QTest::newRow("status answered with an error") << QStringLiteral("status-error") << QStringLiteral("no answer");
        QTest::newRow("hello not answered in time") << QStringLiteral("hello-never") << QStringLiteral("no answer");
        QTest::newRow("hello rejected") << QStringLiteral("hello-reject") << QStringLiteral("no answer");
        // Unlike a refused connection, which shows that nobody is listening, a connection left
        // without an answer shows nothing about the service.
        QTest::newRow("port does not take the connection")
            << QStringLiteral("backlog-full") << QStringLiteral("no answer");
        QTest::newRow("nothing listening") << QStringLiteral("refused") << QStringLiteral("not running");
        QTest::newRow("no endpoint file") << QStringLiteral("no-file") << QStringLiteral("not running");
    }

    void answeredStatusTellsNoAnswerFromNotRunning()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, expected);
        m_service->tunnelState = 2;
        DaemonClientOptions options = fastOptions();
        // Connecting, the hello and the status each get a limit of 300 ms, so whichever stage
        // stays silent ends long before kLimit.
        options.socketTimeout = 300ms;
        options.helloTimeout = 300ms;
        options.statusTimeout = 300ms;
        int listener = -1;
        // Runs on every way out, including a failed QVERIFY, which returns from the function at
        // once. The value -1 means that no socket was opened.
        const auto closeListener = qScopeGuard([&listener]() {
            if (listener >= 0)
                ::close(listener);
        });
        // Declared outside the branch that uses it, because it has to keep its place in the queue
        // until the engine has made its own attempt.
        QTcpSocket filler;
        if (scenario == QLatin1String("status-never"))
            m_service->script(QStringLiteral("status"), Reply::never());
        if (scenario == QLatin1String("status-error"))
            m_service->script(QStringLiteral("status"), Reply::withError(QStringLiteral("busy"), QString()));
        if (scenario == QLatin1String("hello-never"))
            m_service->helloMode = FakeTunnelService::HelloMode::neverAnswer;
        if (scenario == QLatin1String("hello-reject"))
            m_service->helloMode = FakeTunnelService::HelloMode::reject;
        if (scenario == QLatin1String("refused"))
            m_service->shutDown();
        if (scenario == QLatin1String("no-file")) {
            m_service->shutDown();
            QFile::remove(m_service->endpointFile());
        }
        if (scenario == QLatin1String("backlog-full")) {
            // A port whose queue of connections not yet accepted is full:
            // the system leaves a new connection unanswered.
            listener = ::socket(AF_INET, SOCK_STREAM, 0);
            QVERIFY(listener >= 0);
            // The port stays 0 from the initialisation, so the system picks a free one at bind(),
            // and getsockname() reads back which one it was.
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            // With a backlog of 0, Linux still lets one connection wait. The filler below takes
            // that place, and since nothing here calls accept(), the queue stays full.
            QCOMPARE(::listen(listener, 0), 0);
            socklen_t length = sizeof address;
            QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
            filler.connectToHost(QHostAddress::LocalHost, ntohs(address.sin_port));
            QVERIFY(filler.waitForConnected(5000));
            m_service->shutDown();
            // The endpoint file is overwritten to name the listener's port. The token in it does
            // not matter, because the attempt ends before any hello could be sent.
            QFile file(m_service->endpointFile());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QStringLiteral(R"({"port":%1,"token":"t"})").arg(ntohs(address.sin_port)).toUtf8());
        }
        auto engine = makeEngine(options);
        const std::optional<VpnStatus> answer = test::runTask(engine->answeredStatus(), kLimit);
        const QString seen = !answer           ? QStringLiteral("no answer")
                             : answer->running ? QStringLiteral("running")
                                               : QStringLiteral("not running");
        QCOMPARE(seen, expected);
        if (expected != QLatin1String("running"))
            QCOMPARE(test::runTask(engine->status(), kLimit), VpnStatus{});
    }

    // The endpoint file names the port and token of a privileged service: it
    // is read only when it is a small regular file that no one less
    // privileged could have written.
    void untrustedEndpointFileIsRefused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a folder") << "folder"
                                  << "not a regular file";
        // A blocking open of a pipe without a writer would stop this very thread, and kLimit could
        // not end that wait. The engine has to find out what kind of file it is without such an
        // open.
        QTest::newRow("a named pipe that never ends") << "fifo"
                                                      << "not a regular file";
        // The target holds the service's own valid content, so the link itself is the one reason
        // left to refuse it.
        QTest::newRow("a link to a good file") << "link"
                                               << "is a link";
        QTest::newRow("larger than 64 KiB") << "large"
                                            << "larger than 65536 bytes";
        QTest::newRow("writable by group") << "group-writable"
                                           << "the file is writable by group or others";
        QTest::newRow("writable by others") << "other-writable"
                                            << "the file is writable by group or others";
        QTest::newRow("folder writable by others") << "folder-writable"
                                                   << "its folder is writable by group or others";
        QTest::newRow("owned by another user") << "foreign"
                                               << "the file is owned by another user";
        QTest::newRow("folder owned by another user") << "foreign-folder"
                                                      << "its folder is owned by another user";
    }

    void untrustedEndpointFileIsRefused()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        const QString path = m_service->endpointFile();
        // The service's valid file is read before it is changed, so that the variants built from
        // it differ from a good file in one point only.
        const QByteArray good = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!good.isEmpty());
        const QByteArray name = QFile::encodeName(path);
        const QByteArray folder = QFile::encodeName(m_service->folder());
        if (setup == "folder" || setup == "fifo" || setup == "link") {
            QVERIFY(QFile::remove(path));
            if (setup == "folder")
                QVERIFY(QDir().mkpath(path));
            if (setup == "fifo")
                QCOMPARE(::mkfifo(name.constData(), 0644), 0);
            if (setup == "link") {
                const QString target = m_root->filePath(QStringLiteral("elsewhere.json"));
                QFile file(target);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(good);
                file.close();
                QVERIFY(QFile::link(target, path));
            }
        } else if (setup == "large") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The last byte, the closing brace, is replaced by a "pad" member and a new brace. The
            // result is still valid JSON with the right port and token, but the 70000 bytes take
            // it past 65536, so its size is the only reason to refuse it.
            file.write(good.left(good.size() - 1) + ",\"pad\":\"" + QByteArray(70000, 'x') + "\"}");
        } else if (setup == "group-writable") {
            // Each of the modes here sets one write bit too many: 0664 that of the group, 0646
            // that of others, and 0757 that of others on the folder.
            QCOMPARE(::chmod(name.constData(), 0664), 0);
        } else if (setup == "other-writable") {
            QCOMPARE(::chmod(name.constData(), 0646), 0);
        } else if (setup == "folder-writable") {
            QCOMPARE(::chmod(folder.constData(), 0757), 0);
        } else if (setup == "foreign" || setup == "foreign-folder") {
            if (::geteuid() != 0)
                QSKIP("giving a file to another user needs root");
            const uid_t nobody = 65534;
            // A group of -1 leaves the group unchanged, so the owner is the only thing that
            // differs.
            QCOMPARE(::chown(setup == "foreign" ? name.constData() : folder.constData(), nobody, gid_t(-1)), 0);
        }

        auto engine = makeEngine();
        const QString failure = failureOf(engine->start(sampleRequest()));
        QVERIFY2(failure.startsWith(QStringLiteral("DaemonUnavailableException(daemon unreachable: ")),
                 qPrintable(failure));
        QVERIFY2(failure.contains(expected), qPrintable(failure));
        QVERIFY(!failure.contains(m_service->token()));
        QCOMPARE(m_service->requests(QStringLiteral("hello")).size(), 0); // the service was never greeted
        QCOMPARE(test::runTask(engine->status(), kLimit), VpnStatus{});
    }

    void failedHellosCloseTheConnection_data()
    {
        // The mode goes through the table as an int, which Qt's meta types know without
        // registration; the test body casts it back to the enum.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("wrongToken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong token") << int(FakeTunnelService::HelloMode::answer) << true
                                     << QStringLiteral("DaemonProtocolException(hello rejected: unauthorized)");
        QTest::newRow("rejected") << int(FakeTunnelService::HelloMode::reject) << false
                                  << QStringLiteral("DaemonProtocolException(hello rejected: unauthorized)");
        QTest::newRow("never answered") << int(FakeTunnelService::HelloMode::neverAnswer) << false
                                        << QStringLiteral("DaemonProtocolException(hello timed out)");
        QTest::newRow("other version") << int(FakeTunnelService::HelloMode::wrongVersion) << false
                                       << QStringLiteral("DaemonProtocolException(protocol version mismatch: "
                                                         "the service announced version 2)");
        QTest::newRow("dropped") << int(FakeTunnelService::HelloMode::drop) << false
                                 << QStringLiteral("DaemonProtocolException(connection closed)");
    }

    void failedHellosCloseTheConnection()
    {
        QFETCH(int, mode);
        QFETCH(bool, wrongToken);
        QFETCH(QString, expected);
        m_service->helloMode = FakeTunnelService::HelloMode(mode);
        // The service is already running, so the engine still reads the earlier token from the
        // endpoint file and is turned down. helloFailuresNeverCarryTheToken restarts the service
        // instead, so that both sides agree on the new token.
        if (wrongToken)
            m_service->setToken(QStringLiteral("another-token"));
        auto engine = makeEngine();
        QSignalSpy reconnects(engine.get(), &DaemonVpnEngine::reconnectScheduled);
        // start() wraps the failure of the hello in a DaemonUnavailableException, while stop() at
        // the end of this test passes on the inner text unwrapped.
        QCOMPARE(failureOf(engine->start(sampleRequest())),
                 QStringLiteral("DaemonUnavailableException(daemon protocol error: %1)").arg(expected));
        QTRY_COMPARE_WITH_TIMEOUT(m_service->openConnections(), 0, 5000);
        QVERIFY(!engine->isConnected());
        QCOMPARE(test::runTask(engine->status(), kLimit), VpnStatus{});
        QCOMPARE(m_service->requests(QStringLiteral("start")).size(), 0);
        // A connection that never got through its hello does not count as lost, so no reconnect is
        // scheduled.
        QCOMPARE(reconnects.size(), 0);
        // The service is there: a stop that cannot greet it is not a quiet success.
        QCOMPARE(failureOf(engine->stop()), expected);
    }

    void helloFailuresNeverCarryTheToken_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        // JSON escapes these characters: a masked raw token would not match.
        const QString escaped = QStringLiteral("tok\"en\\with\x01controls-1234");
        const QString plain = QStringLiteral("0f0e2c1a-token-5678");
        const auto version = int(FakeTunnelService::HelloMode::echoTokenInVersion);
        const auto error = int(FakeTunnelService::HelloMode::echoTokenInError);
        QTest::newRow("version reply, escaped token")
            << version << escaped << QStringLiteral("protocol version mismatch: the service announced version 2");
        QTest::newRow("version reply, plain token")
            << version << plain << QStringLiteral("protocol version mismatch: the service announced version 2");
        // A code is not hidden in general: the rejected hello in failedHellosCloseTheConnection
        // shows "unauthorized" in its message. Here the code is replaced by a fixed text.
        QTest::newRow("error reply, escaped token")
            << error << escaped << QStringLiteral("hello rejected: (code not shown)");
        QTest::newRow("error reply, plain token")
            << error << plain << QStringLiteral("hello rejected: (code not shown)");
    }

    void helloFailuresNeverCarryTheToken()
    {
        QFETCH(int, mode);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        // The token is changed while the service is down, so that the engine finds the new one in
        // the endpoint file after start() and sends it in its hello.
        m_service->shutDown();
        m_service->setToken(token);
        QVERIFY(m_service->start());
        m_service->helloMode = FakeTunnelService::HelloMode(mode);
        auto engine = makeEngine();
        const QString failure = failureOf(engine->start(sampleRequest()));
        QCOMPARE(failure,
                 QStringLiteral("DaemonUnavailableException(daemon protocol error: DaemonProtocolException(%1))")
                     .arg(expected));
        // No part of the token in any form.
        QVERIFY(!failure.contains(QStringLiteral("tok")));
        // The endings of the two tokens, 1234 and 5678, are left unchanged by JSON escaping, so a
        // token that was masked only in part would still be found.
        QVERIFY(!failure.contains(QStringLiteral("1234")));
        QVERIFY(!failure.contains(QStringLiteral("5678")));
    }

    void pendingRequestsFailWhenTheConnectionDrops()
    {
        m_service->script(QStringLiteral("start"), Reply::never());
        m_service->script(QStringLiteral("status"), Reply::never());
        auto engine = makeEngine();
        QSignalSpy reconnects(engine.get(), &DaemonVpnEngine::reconnectScheduled);
        auto start = engine->start(sampleRequest());
        auto status = engine->status();
        // start was called first, so once the status has arrived both requests are with the
        // service. A drop before that would test a failed attempt instead of pending requests.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->requests(QStringLiteral("status")).size(), 1, 5000);
        // Done before the drop, so that the status the engine asks for after its reconnect is
        // answered.
        m_service->clearScripts();
        m_service->dropConnections();
        // Not wrapped in a DaemonUnavailableException: the request was already with the service
        // when the connection went. status() in the next check turns the same loss into its
        // default value.
        QCOMPARE(failureOf(std::move(start)), QStringLiteral("DaemonProtocolException(connection closed)"));
        QCOMPARE(test::runTask(std::move(status), kLimit), VpnStatus{});
        QTRY_VERIFY_WITH_TIMEOUT(!reconnects.isEmpty(), 5000);
        QCOMPARE(reconnects.first().first().toLongLong(), 20);
    }

    void errorRepliesFailTheRequest_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start") << QStringLiteral("start") << QByteArray(R"({"code":"bad_config","message":"nope"})")
                               << QStringLiteral("DaemonRpcException(bad_config, nope)");
        // A null code counts as absent and becomes "unknown"; the absent message becomes an empty
        // text, which leaves the space after the comma.
        QTest::newRow("start, no code") << QStringLiteral("start") << QByteArray(R"({"code":null})")
                                        << QStringLiteral("DaemonRpcException(unknown, )");
        // A code of the wrong type makes this a protocol error and not an error of the request.
        // The test body still expects the connection to stay open.
        QTest::newRow("start, code a number")
            << QStringLiteral("start") << QByteArray(R"({"code":5})")
            << QStringLiteral("DaemonProtocolException(malformed error reply to start)");
        QTest::newRow("stop") << QStringLiteral("stop") << QByteArray(R"({"code":"busy","message":"later"})")
                              << QStringLiteral("DaemonRpcException(busy, later)");
    }

    void errorRepliesFailTheRequest()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, error);
        QFETCH(QString, expected);
        // Filled in by hand because Reply::withError() is given code and message as texts, which
        // cannot express a null or a number as the code.
        Reply reply;
        reply.kind = Reply::Kind::error;
        reply.error = nlohmann::ordered_json::parse(error.toStdString());
        m_service->script(method, reply);
        auto engine = makeEngine();
        QVERIFY(connectFresh(*engine));
        const QString failure = method == QLatin1String("start") ? failureOf(engine->start(sampleRequest()))
                                                                 : failureOf(engine->stop());
        QCOMPARE(failure, expected);
        QVERIFY(engine->isConnected()); // an error reply is no reason to reconnect
    }

    void unansweredRequestsTimeOutAndReconnect_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start") << QStringLiteral("start") << QStringLiteral("DaemonProtocolException(start timed out)");
        QTest::newRow("stop") << QStringLiteral("stop") << QStringLiteral("DaemonProtocolException(stop timed out)");
        // status() does not throw, so the expected text is empty and the test body compares the
        // default status instead.
        QTest::newRow("status") << QStringLiteral("status") << QString(); // answers "not running"
    }

    void unansweredRequestsTimeOutAndReconnect()
    {
        QFETCH(QString, method);
        QFETCH(QString, expected);
        // With a running tunnel the status fetched after the reconnect has something to publish.
        // Its "state:connected" is how the test sees that the new connection works.
        m_service->tunnelState = 2;
        auto engine = makeEngine();
        QVERIFY(connectFresh(*engine));
        test::EngineRecorder recorder(engine.get());
        m_service->script(method, Reply::never());
        if (method == QLatin1String("start"))
            QCOMPARE(failureOf(engine->start(sampleRequest())), expected);
        else if (method == QLatin1String("stop"))
            QCOMPARE(failureOf(engine->stop()), expected);
        else
            QCOMPARE(test::runTask(engine->status(), kLimit), VpnStatus{});
        // The connection was closed and is opened again; its status is published.
        m_service->clearScripts();
        QTRY_COMPARE_WITH_TIMEOUT(m_service->connectionsAccepted(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.states(), QStringList({"state:connected"}), 5000);
        QCOMPARE(m_service->requests(QStringLiteral("hello")).size(), 1);
    }

    void aReconnectWhoseStatusIsUnansweredPublishesNothing()
    {
        m_service->tunnelState = 2;
        auto engine = makeEngine();
        QVERIFY(connectFresh(*engine));
        test::EngineRecorder recorder(engine.get());
        m_service->script(QStringLiteral("status"), Reply::never());
        m_service->dropConnections();
        // The reconnect's status times out, which closes that connection too.
        QTRY_VERIFY_WITH_TIMEOUT(m_service->connectionsAccepted() >= 2, 5000);
        // By the second accept, one reconnect has waited out its whole status limit. Had the
        // engine published the "not running" that status() gives on a failure, a disconnected
        // state would stand here although the tunnel runs.
        QCOMPARE(recorder.states(), QStringList());
        // Answered at last: the running tunnel is published, and nothing else.
        m_service->clearScripts();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.states(), QStringList({"state:connected"}), 5000);
    }

    void overlongOrMalformedLinesCloseTheConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // The test body sets a limit of 1024 bytes. The row without a line end shows that the
        // length has to be checked while a line is still growing; waiting for its end would let it
        // grow without bound.
        const QByteArray big(3000, 'x');
        QTest::newRow("too long, no line end") << big << QStringLiteral("DaemonProtocolException(line too long)");
        QTest::newRow("too long line") << big + '\n' << QStringLiteral("DaemonProtocolException(line too long)");
        // The bytes FF and FE occur in no UTF-8 text. The expected reason is the general
        // "connection closed", while the other rows name what was wrong with the line.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"type\":\"log\",\"message\":\"\xFF\xFE\"}\n")
                                       << QStringLiteral("DaemonProtocolException(connection closed)");
        // Short, but nested past what any reply or event needs.
        const int depth = kMaxJsonDepth + 1;
        // The object is one level and the brackets add depth - 1, which makes kMaxJsonDepth + 1
        // levels, one past the limit. The line also has to stay below the 1024 bytes of the test
        // body, or its length would be refused first.
        QTest::newRow("nested too deeply") << QByteArray("{\"type\":\"log\",\"message\":\"x\",\"extra\":")
                                                  + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}\n"
                                           << QStringLiteral("DaemonProtocolException(line nested too deeply)");
    }

    void overlongOrMalformedLinesCloseTheConnection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        DaemonClientOptions options = fastOptions();
        options.maxLineBytes = 1024;
        auto engine = makeEngine(options);
        QVERIFY(connectFresh(*engine));
        test::EngineRecorder recorder(engine.get());
        // The unanswered stop serves as a probe: the engine fails it with the reason for which it
        // closed the connection.
        m_service->script(QStringLiteral("stop"), Reply::never());
        auto stop = engine->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_service->requests(QStringLiteral("stop")).size(), 1, 5000);
        m_service->clearScripts();
        m_service->sendRaw(bytes);
        QCOMPARE(failureOf(std::move(stop)), expected);
        // Two of the rows have the form of a log line, so this shows that they were refused before
        // they became events.
        QVERIFY(recorder.logs.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_service->connectionsAccepted(), 1, 5000); // re-opened
    }

    void backoffDoublesToItsLimitAndResetsAfterAConnect()
    {
        auto engine = makeEngine();
        QList<qint64> delays;
        // Attached before the first connect, so that no delay is missed.
        connect(engine.get(), &DaemonVpnEngine::reconnectScheduled, this,
                [&delays](qint64 delay) { delays.append(delay); });
        test::EngineRecorder recorder(engine.get());
        QVERIFY(connectFresh(*engine));

        m_service->shutDown(); // connection lost, service down
        // The sixth delay is announced once the first five have passed, after at least 20 + 40 +
        // 80 + 160 + 160 = 460 ms.
        QTRY_VERIFY_WITH_TIMEOUT(delays.size() >= 6, 10000);
        QCOMPARE(delays.mid(0, 6), QList<qint64>({20, 40, 80, 160, 160, 160}));
        // Losing the service publishes no state, not even "disconnected": nothing was learned
        // about the tunnel.
        QVERIFY(recorder.states().isEmpty());

        // The service comes back on a new port with a new token.
        m_service->tunnelState = 2;
        // The engine can get through again only if it reads the endpoint file anew for its
        // attempts; a port and token kept from the first connection would fail from here on.
        QVERIFY(m_service->restart());
        QTRY_VERIFY_WITH_TIMEOUT(engine->isConnected(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.states(), QStringList({"state:connected"}), 5000);

        // Makes the first entry the first delay after the successful connect. Without a reset of
        // the backoff it would be 160.
        delays.clear();
        m_service->dropConnections();
        QTRY_VERIFY_WITH_TIMEOUT(!delays.isEmpty(), 5000);
        QCOMPARE(delays.first(), 20);
    }

    void disposeIsFinal()
    {
        auto engine = makeEngine();
        QSignalSpy reconnects(engine.get(), &DaemonVpnEngine::reconnectScheduled);
        test::EngineRecorder recorder(engine.get());
        QVERIFY(connectFresh(*engine));
        test::runTask(engine->dispose(), kLimit);
        QVERIFY(recorder.closed);
        QVERIFY(!engine->isConnected());
        QCOMPARE(test::runTask(engine->status(), kLimit), VpnStatus{});
        QCOMPARE(test::runTask(engine->coreVersion(), kLimit), QString());
        QCOMPARE(failureOf(engine->start(sampleRequest())),
                 QStringLiteral("DaemonUnavailableException(engine disposed)"));
        // Must not throw: runTask() would pass the exception on and fail the test.
        test::runTask(engine->stop(), kLimit);
        // The service has seen the connection go: what it sends now reaches
        // no engine, and no reconnect follows.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->openConnections(), 0, 5000);
        m_service->sendRaw(R"({"type":"state","state":2})"
                           "\n");
        test::flushEvents();
        QVERIFY(recorder.events.isEmpty());
        QCOMPARE(reconnects.size(), 0);
        // Nothing was sent after connectFresh(). The calls made after dispose() are answered
        // without the service, and dispose() itself sends no stop, so it does not end the tunnel.
        QCOMPARE(m_service->receivedLines(), QStringList());
    }

    // The event loop is busy (a window loading) from the moment a request is
    // made until long past its limit, while the service answers at once:
    // the request has left and its answer is taken, not timed out.
    void aRequestMadeJustBeforeTheLoopIsBusyIsAnswered_data()
    {
        QTest::addColumn<int>("answerDelayMs");
        QTest::newRow("answered at once") << 0;
        // The answer comes after 300 ms, within the limit of 1000 ms, but this thread stays
        // blocked for at least 2000 ms. The answer is thus waiting unread when the limit expires.
        QTest::newRow("answered while the loop is busy") << 300;
    }

    void aRequestMadeJustBeforeTheLoopIsBusyIsAnswered()
    {
        QFETCH(int, answerDelayMs);
        // The service answers on a thread of its own, so it answers while
        // this thread is blocked.
        std::atomic<int> statusRequests{0};
        // Declared after the counter and so destroyed before it: the service's thread counts in
        // that variable while this thread reads it, which is also why it is atomic.
        test::PeerThread peerThread;
        FakeTunnelService *service = peerThread.make([this, answerDelayMs, &statusRequests]() {
            // Created, started and scripted inside the callable, because a QObject belongs to the
            // thread that creates it. The folder of its own keeps its endpoint file apart from
            // that of m_service.
            auto *made = new FakeTunnelService(m_root->path() + QStringLiteral("/threaded"));
            made->start();
            made->script(QStringLiteral("status"),
                         Reply::withResult(Json{{"state", 2}, {"connected_since", 0}, {"error", ""}},
                                           std::chrono::milliseconds(answerDelayMs)));
            // With the service itself as context the lambda runs on the service's thread. With an
            // object of this thread it would be queued and not run while the loop below blocks.
            connect(made, &FakeTunnelService::lineReceived, made, [&statusRequests](const QString &line) {
                if (line.contains(QStringLiteral("\"status\"")))
                    ++statusRequests;
            });
            return made;
        });
        const QString endpointFile = service->endpointFile();

        DaemonClientOptions options = fastOptions();
        options.endpointFile = endpointFile;
        options.statusTimeout = 1000ms;
        auto engine = makeEngine(options);
        // Connects beforehand, so that the request under test finds an open connection.
        // connectFresh() would not do here, since it compares with m_service and clears its
        // records, not those of the threaded service.
        QVERIFY(!test::runTask(engine->coreVersion(), kLimit).isEmpty());
        QSignalSpy reconnects(engine.get(), &DaemonVpnEngine::reconnectScheduled);

        std::optional<VpnStatus> answer;
        bool done = false;
        // The coroutine runs within this call up to its first suspension, so the request can be
        // written before the loop below blocks the thread.
        spawnDetached(QStringLiteral("status"), [&answer, &done, engine = engine.get()]() -> QCoro::Task<> {
            answer = co_await engine->answeredStatus();
            done = true;
        });
        // Busy from here until the service has answered and the limit is past.
        QElapsedTimer busy;
        busy.start();
        // Goes on until the service has seen the request and 2000 ms, twice the limit, have
        // passed; the 10 s bound ends it if the request never leaves. Yielding handles no Qt
        // events, so no timer and no socket of the engine is served in the meantime.
        while ((statusRequests.load() == 0 || busy.elapsed() < 2000) && busy.elapsed() < 10000)
            QThread::yieldCurrentThread();
        QCOMPARE(statusRequests.load(), 1); // the request did not wait for the loop
        // When the loop turns again, the expired limit and the waiting answer are both due at
        // once, and the answer has to win.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(answer);
        QVERIFY(answer->running);
        QVERIFY(engine->isConnected());
        QCOMPARE(reconnects.size(), 0);
    }

    void destroyingTheEngineMidAttemptIsSafe()
    {
        m_service->helloMode = FakeTunnelService::HelloMode::neverAnswer;
        auto engine = makeEngine();
        auto status = engine->status();
        // The hello has arrived and stays unanswered, so the status call is suspended in the
        // middle of the connection attempt when the engine is destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->requests(QStringLiteral("hello")).size(), 1, 5000);
        engine.reset();
        // The task outlives its engine and still has to finish with the default status, so what is
        // left of it must not touch the engine's members any more.
        QCOMPARE(test::runTask(std::move(status), kLimit), VpnStatus{});
    }
};

NORVA_TEST_GUILESS_MAIN(TestDaemonEngine)
#include "tst_daemon_engine.moc"
