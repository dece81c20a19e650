// Deeply nested JSON from every outside source (backend replies, relay
// documents, the IP-lookup answer, tunnel-service lines, endpoint.json,
// settings.json and stored values): up to kMaxJsonDepth levels read as
// before; deeper text is that reader's ordinary failure, never a crash.
// Runs on a 1 MiB main-thread stack, as the client does on Windows, so a
// reader that copies, writes or walks such a value before refusing it
// overflows here.

#include "backend/api_client.h"
#include "backend/endpoint_actualizer.h"
#include "backend/endpoints.h"
#include "backend/failures.h"
#include "core/bounded_json.h"
#include "core/redactor.h"
#include "core/settings_store.h"
#include "engine/daemon_errors.h"
#include "engine/daemon_vpn_engine.h"
#include "engine/daemon_zorudirion.h"
#include "fakes/memory_preferences.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_api_client.h"
#include "home/exit_ip.h"
#include "support/main_stack.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace norva::fakes;
using namespace std::chrono_literals;

namespace {

// `levels` arrays inside each other: "[[...]]".
QByteArray nestedArrays(int levels)
{
    // nestedArrays(3) gives "[[[]]]": two bytes for each level, with the innermost array empty.
    // The byte counts of the large rows below follow from this.
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// A document of `depth` levels in all: `prefix` opens `wrapping` of them,
// the nested arrays the rest, `suffix` closes them.
QByteArray document(const char *prefix, int wrapping, int depth, const char *suffix)
{
    // `wrapping` must equal the number of brackets `prefix` leaves open, or a row tests another
    // depth than its name says. With the prefix {"extra": a wrapping of 1 and a depth of 3, the
    // arrays get two levels and the text is {"extra":[[]]}.
    return QByteArray(prefix) + nestedArrays(depth - wrapping) + QByteArray(suffix);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file closes when this object goes out of scope, so the bytes are on disk before the
    // caller's reader opens the path.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// QtTest runs the slots in the order declared here: the stack check, then the depth counter on
// small edge cases, then the same depths through each reader. The last slot covers the string-map
// read, which reports deep text by an exception instead of an empty value.
class TestNestedJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void limitIsCounted_data();
    void limitIsCounted();
    void readers_data();
    void readers();
    void storedTextMapRefusesDeepText();
};

void TestNestedJson::initTestCase()
{
    // A failure in initTestCase keeps QtTest from running the other slots. The test therefore
    // cannot pass merely because a larger stack had room for a recursion that overflows at 1 MiB.
    QCOMPARE(mainStackLimit(), kWindowsMainStack);
}

void TestNestedJson::limitIsCounted_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("exceeds");
    const QByteArray atLimit = nestedArrays(kMaxJsonDepth);
    QTest::newRow("at the limit") << atLimit << false;
    QTest::newRow("one over") << nestedArrays(kMaxJsonDepth + 1) << true;
    // The object is one level and the arrays fill the limit by themselves, so the total is one
    // over. A counter that looked at square brackets alone would accept this text.
    QTest::newRow("objects and arrays") << QByteArray("{\"a\":") + nestedArrays(kMaxJsonDepth) + "}" << true;
    // Each half is the limit text without its outer pair, and the new outer array gives that level
    // back. With a limit of 3 the text would be [[[]],[[]]], whose deepest point is 3. A counter
    // that does not step down at closing brackets would reach 5.
    QTest::newRow("siblings do not add up")
        << QByteArray("[") + atLimit.mid(1, atLimit.size() - 2) + "," + atLimit.mid(1, atLimit.size() - 2) + "]"
        << false;
    // The 1000 brackets are characters of one string, so the real depth is 1.
    QTest::newRow("brackets in strings") << QByteArray("[\"") + QByteArray(1000, '[') + "\"]" << false;
    // The text begins with [" and then an escaped quote. That quote does not end the string, so
    // the braces after it are still characters and the depth stays 1.
    QTest::newRow("escaped quote stays in the string")
        << QByteArray("[\"\\\"") + QByteArray(1000, '{') + "\"]" << false;
    // Here the string holds one escaped backslash, and the quote after it does close the string.
    // The arrays that follow count, and with the outer array they come to one over the limit.
    // Taking that quote for an escaped one would hide them inside the string.
    QTest::newRow("escaped backslash ends the string")
        << QByteArray("[\"\\\\\",") + nestedArrays(kMaxJsonDepth) + "]" << true;
}

void TestNestedJson::limitIsCounted()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, exceeds);
    // The view carries its length and points into `text`, which lives until the slot ends. Counter
    // and parser get the same bytes, so the two cannot drift apart about where the limit lies.
    QCOMPARE(jsonNestingExceeds(std::string_view(text.constData(), std::size_t(text.size()))), exceeds);
    JsonReadError error = JsonReadError::none;
    const OrderedJson json = parseJsonBounded(text, &error);
    QCOMPARE(error == JsonReadError::tooDeep, exceeds);
    // The error comparison alone would let an accepted row fail to parse for another reason, such
    // as a syntax error. The discarded value shows that case.
    QCOMPARE(json.is_discarded(), exceeds);
}

void TestNestedJson::readers_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("depth");
    // The largest nesting each reader takes in: its size cap in brackets.
    const std::pair<const char *, int> readers[] = {
        {"API reply", 1'000'000},             // 2 MB of the 8 MiB cap
        {"connect configuration", 1'000'000}, // an API reply too
        {"relay document", 1'000'000},        // relays have no cap below this
        {"IP-lookup answer", 32'000},         // 64 KiB cap
        {"service line", 500'000},            // 1 MiB cap
        {"endpoint file", 32'000},            // 64 KiB cap
        {"settings file", 1'000'000},
        {"stored value", 1'000'000},
    };
    // Four rows for each reader: the last depth that reads, the first that does not, and two far
    // beyond it, where recursion over the value would use up the stack.
    for (const auto &[reader, largest] : readers) {
        const QString name = QString::fromLatin1(reader);
        QTest::addRow("%s, at the limit", reader) << name << kMaxJsonDepth;
        QTest::addRow("%s, one over", reader) << name << kMaxJsonDepth + 1;
        QTest::addRow("%s, 8 000 deep", reader) << name << 8'000;
        // A level costs two bytes, so 500'000 levels make about 1'000'000 bytes, below the
        // 1'048'576 of a 1 MiB cap. The text has to fit its reader's cap, because otherwise the
        // size check would refuse it and the depth check would go untested.
        QTest::addRow("%s, as large as accepted", reader) << name << largest;
    }
}

void TestNestedJson::readers()
{
    QFETCH(QString, reader);
    QFETCH(int, depth);
    // The limit itself still reads. Each branch below takes its expected outcome from this flag,
    // so one body serves the accepted and the refused rows.
    const bool refused = depth > kMaxJsonDepth;

    if (reader == QLatin1String("API reply")) {
        // An unknown failure of that request; the body is never written out.
        ScriptedHttpServer server;
        server.route(QStringLiteral("/api/v1/deep"),
                     ScriptedReply::json(document("{\"code\":\"OK\",\"response\":", 1, depth, "}")));
        const ApiClient client = testApiClientFor(server);
        // Both outcomes are checked against `refused`: returning normally fails a row that should
        // be refused, and throwing fails a row that should read.
        try {
            const ApiResponse response = runTask(client.get(QStringLiteral("deep")));
            QVERIFY2(!refused, "a reply nested too deeply was read");
            // The client hands out what stood under "response", so an array is expected here and
            // not the envelope object.
            QVERIFY(response.data.is_array());
        } catch (const HttpTransportError &error) {
            QVERIFY2(refused, qPrintable(error.message().value_or(QString())));
            QCOMPARE(error.kind(), TransportErrorKind::badResponse);
            QVERIFY(!error.apiException());
            // std::current_exception() needs an exception in flight, so this mapping has to stay
            // inside the handler.
            QCOMPARE(mapToFailure(std::current_exception()).kind(), FailureKind::unknown);
            QCOMPARE(server.requests().size(), std::size_t(1)); // not retried
        }
    } else if (reader == QLatin1String("connect configuration")) {
        // The connection's configuration, whose secrets the redactor
        // collects by walking it: the connect fails with an unknown failure.
        ScriptedHttpServer server;
        // Five levels wrap the arrays: the envelope, the response, the configuration, the
        // outbounds array and one outbound object. The suffix closes them in reverse order.
        // Changing the prefix means changing the suffix and the 5 with it.
        server.route(QStringLiteral("/api/v1/public/connection/zorudir"),
                     ScriptedReply::json(document("{\"code\":\"OK\",\"response\":{\"configuration\":{\"outbounds\":"
                                                  "[{\"password\":\"pass-0815\",\"extra\":",
                                                  5, depth, "}]}}}")));
        const ZorudirionApi api(testApiClientFor(server));
        try {
            const ZorudirResponse reply = runTask(api.requestZorudirion(1, std::nullopt));
            QVERIFY2(!refused, "a configuration nested too deeply was read");
            // The password sits beside the deep value, so the collector has to get past nesting at
            // the limit and still return this one secret.
            QCOMPARE(collectConfigSecrets(reply.json), QStringList{QStringLiteral("pass-0815")});
        } catch (const AppFailure &failure) {
            QVERIFY2(refused, failure.what());
            // This API throws the mapped failure itself, while the plain client above throws a
            // transport error that the test maps by hand.
            QCOMPARE(failure.kind(), FailureKind::unknown);
        }
    } else if (reader == QLatin1String("relay document")) {
        // A document that does not read: the next relay is tried.
        const QByteArray text = document("{\"email\":\"help@example.com\",\"extra\":", 1, depth, "}");
        // The parser is called directly, since its refusal is an empty optional and not an
        // exception. The email stands before the deep field, so a refused document must not come
        // back half filled.
        const std::optional<RemoteConfigDocument> parsed = parseDocument(QString::fromUtf8(text));
        QCOMPARE(!parsed.has_value(), refused);
        if (parsed)
            QCOMPARE(parsed->email, std::optional<QString>(QStringLiteral("help@example.com")));
    } else if (reader == QLatin1String("IP-lookup answer")) {
        // No address, as for any answer that does not read.
        ScriptedHttpServer::Options options;
        options.mode = ScriptedHttpServer::Mode::http;
        ScriptedHttpServer server(options);
        const QByteArray body = document("{\"ip\":\"192.0.2.7\",\"extra\":", 1, depth, "}");
        // At 32'000 levels the body is 64'025 bytes, under the 64 KiB cap. A missing address in
        // that row therefore comes from the depth and not from the size.
        QVERIFY(body.size() <= IpCheckLimits().maxBodyBytes);
        server.route(QStringLiteral("/ip"), ScriptedReply::json(body));
        HttpIpLookupService service{IpCheckLimits()};
        // The lookup runs under this scope's guard, so the scope is kept until runTask has
        // returned.
        const TaskScope owner;
        const std::optional<QString> address = runTask(
            lookupPublicIp(owner.guard(), service, server.url(QStringLiteral("/ip"))));
        QCOMPARE(address, refused ? std::nullopt : std::optional<QString>(QStringLiteral("192.0.2.7")));
    } else if (reader == QLatin1String("service line")) {
        // A protocol error: the connection closes and what waits fails.
        QTcpServer listener;
        // Port 0 lets the system choose a free port, which serverPort() then reports.
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        QVERIFY(socket->waitForConnected(5000));
        QTRY_VERIFY(listener.hasPendingConnections());
        // Qt makes the accepted socket a child of the listener. `peer` is declared after
        // `listener` and so is destroyed first, which takes the socket off its parent before the
        // listener deletes its children.
        std::unique_ptr<QTcpSocket> peer(listener.nextPendingConnection());
        auto *connection = new DaemonZorudirion(std::move(socket), kDaemonMaxLineBytes);
        // The guard runs on each way out of this branch, also when a failed check returns early.
        // Deletion goes through the event loop, so a handler of the connection that is still
        // running can finish first.
        const auto guard = qScopeGuard([connection]() { connection->deleteLater(); });
        // The request goes out before the peer writes, so that a caller is waiting when the answer
        // with id 1 arrives.
        const SharedCompletion<OrderedJson> hello = connection->sendHello(QStringLiteral("token"), 30s);
        const QByteArray line = document("{\"id\":1,\"result\":{\"protocolVersion\":1,\"extra\":", 2, depth, "}}\n");
        // At 500'000 levels the line has 1'000'045 bytes with its newline, still within the cap,
        // so the depth check is the one that answers.
        QVERIFY(line.size() <= kDaemonMaxLineBytes);
        peer->write(line);
        try {
            const OrderedJson reply = runTask(hello.wait(), 30s);
            QVERIFY2(!refused, "a line nested too deeply was read");
            QCOMPARE(reply.value("protocolVersion", 0), 1);
            QVERIFY(!connection->isClosed());
        } catch (const DaemonProtocolException &error) {
            QVERIFY2(refused, qPrintable(error.message()));
            // The exact text tells this refusal from other protocol errors, and it has to reach
            // the caller waiting for the hello.
            QCOMPARE(error.message(), QStringLiteral("line nested too deeply"));
            QVERIFY(connection->isClosed());
        }
    } else if (reader == QLatin1String("endpoint file")) {
        // A clear error: the service counts as unavailable.
        QTemporaryDir folder;
        const QString path = endpointFilePath(folder.path());
        writeFile(path, document("{\"port\":4321,\"token\":\"t\",\"extra\":", 1, depth, "}"));
        try {
            const DaemonEndpoint endpoint = readEndpointFile(path);
            QVERIFY2(!refused, "an endpoint file nested too deeply was read");
            QCOMPARE(endpoint.port, quint16(4321));
        } catch (const std::runtime_error &error) {
            QVERIFY2(refused, error.what());
            // A missing or unreadable file could raise a runtime error too. The wording proves
            // that the depth was the cause.
            QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("nested deeper than")));
        }
    } else if (reader == QLatin1String("settings file")) {
        // A damaged file: kept beside as settings.json.corrupt-<time>, the
        // client starts with defaults.
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("settings.json"));
        const QByteArray bytes = document("{\"format\":1,\"values\":{\"extra\":", 2, depth, "}}");
        writeFile(path, bytes);
        JsonFilePreferences preferences(path);
        // The load returns normally in both cases. A refused file shows as a missing "extra" key
        // and as a renamed copy in the folder.
        const OrderedJson values = runTask(preferences.loadAll());
        QCOMPARE(values.contains("extra"), !refused);
        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("settings.json.corrupt-*")});
        // A file that reads must not be set aside. This check also returns before first() below
        // could be called on an empty list.
        QCOMPARE(aside.size(), refused ? 1 : 0);
        if (refused) {
            QFile kept(QDir(folder.path()).filePath(aside.first()));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), bytes); // nothing lost
        }
    } else if (reader == QLatin1String("stored value")) {
        // Read as absent; the stored text itself stays.
        OrderedJson values = OrderedJson::object();
        const QByteArray stored = document("{\"extra\":", 1, depth, "}");
        // The document is stored as a string, so the settings object around it stays shallow and
        // the nesting first matters when readJsonMap parses the text.
        values["vpn_settings"] = stored.toStdString();
        const auto store = memorySettings(std::move(values));
        const std::optional<OrderedJson> read = store->readJsonMap(QStringLiteral("vpn_settings"));
        QCOMPARE(!read.has_value(), refused);
        QCOMPARE(store->getString(QStringLiteral("vpn_settings")), std::optional<QString>(QString::fromUtf8(stored)));
    } else {
        // Reached when a name in readers_data has no branch here. Without it a new or misspelt
        // reader would pass untested.
        QFAIL("unknown reader");
    }
}

void TestNestedJson::storedTextMapRefusesDeepText()
{
    OrderedJson values = OrderedJson::object();
    values["map"] = document("{\"extra\":", 1, 100'000, "}").toStdString();
    const auto store = memorySettings(std::move(values));
    // Unlike readJsonMap, which gives an empty optional for such text, the string-map read throws.
    // At 100'000 levels it has to refuse before it walks the value.
    QVERIFY_THROWS_EXCEPTION(SettingsTypeError, store->readStringMap(QStringLiteral("map")));
}

NORVA_TEST_MAIN_WINDOWS_STACK(TestNestedJson)
#include "tst_nested_json.moc"
