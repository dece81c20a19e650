// Every backend call with its parsed reply, and the plain probes, against the
// scripted server on loopback.

#include "backend/endpoints.h"
#include "backend/probes.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_api_client.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTest>

using namespace norva;
using namespace std::chrono_literals;
using fakes::ScriptedHttpServer;
using fakes::ScriptedReply;
using fakes::TestPki;

namespace {

// Turns a failure kind into the short tag that perform() puts after "failure:", so a row can
// expect a kind as plain text. The switch has no default, which lets a compiler with switch
// warnings point at a kind added later; a value matching no case ends at the null string below.
QString failureName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::network:
        return QStringLiteral("network");
    case FailureKind::auth:
        return QStringLiteral("auth");
    case FailureKind::subscriptionExpired:
        return QStringLiteral("expired");
    case FailureKind::server:
        return QStringLiteral("server");
    case FailureKind::serviceUnavailable:
        return QStringLiteral("service");
    case FailureKind::vpn:
        return QStringLiteral("vpn");
    case FailureKind::unknown:
        return QStringLiteral("unknown");
    }
    return QString();
}

// Writes an absent value as the word null, so a missing link or key reads differently from an
// empty one in the joined result lines.
QString optionalText(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

// Runs one operation and describes its result in a line.
QString perform(const ApiClient &client, const QString &op)
{
    // The API objects share the caller's client, and the op decides which of them sends a request.
    const ZorudirionApi connection(client);
    const AccountApi account(client);
    const TelegramAuthApi telegram(client);
    // AppFailure is the one exception type turned into text. Anything else leaves the function and
    // fails the test, so an error that slipped past the mapping can't be mistaken for an expected
    // "failure:" result.
    try {
        // Dumping the reply back to text makes a lost, added or reordered key visible: the first
        // row expects expiration_at before config, just as it was sent.
        if (op == QLatin1String("zorudir"))
            return QString::fromStdString(test::runTask(connection.requestZorudirion(7, std::nullopt)).json.dump());
        if (op == QLatin1String("zorudir-named"))
            return QString::fromStdString(
                test::runTask(connection.requestZorudirion(7, QStringLiteral("gw 1"))).json.dump());
        // This call yields no value, so "ok" is reached just when no failure was thrown.
        if (op == QLatin1String("disconnect")) {
            test::runTask(connection.reportDisconnect());
            return QStringLiteral("ok");
        }
        if (op == QLatin1String("list"))
            return QString::number(test::runTask(connection.listLocations()).size());
        if (op == QLatin1String("profile")) {
            const SubscriptionProfile p = test::runTask(account.loadSubscriptionProfile());
            // The date is converted to UTC so the text doesn't depend on the machine's time zone.
            // That conversion hides how the date was read, so the last field reports the time spec
            // it had before.
            return QStringList{p.name, optionalText(p.profileUrl), p.expirationAt.toUTC().toString(Qt::ISODate),
                               p.expirationAt.timeSpec() == Qt::UTC ? QStringLiteral("utc") : QStringLiteral("local")}
                .join(QLatin1Char(','));
        }
        if (op == QLatin1String("start")) {
            const TelegramAuthStart s = test::runTask(telegram.startTelegramAuth());
            return s.loginSessionId + QLatin1Char(',') + s.deeplink;
        }
        if (op == QLatin1String("poll")) {
            const TelegramAuthResult r = test::runTask(telegram.pollTelegramAuth(QStringLiteral("session-1")));
            // Indexed by the enum's numeric value, so the order here must match the enumerators: 0
            // pending, 1 confirmed, 2 expired. A change to the enum needs the same change here.
            const char *status[] = {"pending", "confirmed", "expired"};
            return QString::fromLatin1(status[int(r.status)]) + QLatin1Char(',') + optionalText(r.issuedKey);
        }
    } catch (const AppFailure &failure) {
        return QStringLiteral("failure:") + failureName(failure.kind());
    }
    // Reached for an op that matches no branch. No row expects "?", and no request is sent, so a
    // mistyped op also fails the tests that count requests or response lines.
    return QStringLiteral("?");
}

// Global because a Qt message handler is a plain function pointer and can't capture a test's
// locals. It keeps its lines from one row to the next unless cleared.
QStringList g_endpointLog;
QtMessageHandler g_endpointPreviousHandler = nullptr;
// Collects the backend category's messages and hands the others to the handler that was installed
// before, so unrelated warnings still reach the test output. The category pointer is checked first
// since a message may come without one.
void captureEndpointLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "norva.backend")
        g_endpointLog << message;
    else if (g_endpointPreviousHandler)
        g_endpointPreviousHandler(type, context, message);
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and the slot of the same name without that ending then runs once per row, fetching its columns
// by name. The tests that need a server build their own, so recorded requests and routes don't
// carry over between rows.
class TestEndpoints : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so the first use of the shared TestPki instance falls here
    // and not inside a row with short time limits.
    void initTestCase() { TestPki::instance(); }

    void callsAndReplies_data();
    void callsAndReplies();
    void accountRepliesAreLoggedBySizeOnly_data();
    void accountRepliesAreLoggedBySizeOnly();
    void requestsCarryTheirParameters();
    void isoDates();
    void heartbeat_data();
    void heartbeat();
    void relayFetch_data();
    void relayFetch();
    void connectAndHeadersHaveTheirOwnLimits_data();
    void connectAndHeadersHaveTheirOwnLimits();
    void probeEndsWithItsOwner_data();
    void probeEndsWithItsOwner();
};

#ifndef Q_MOC_RUN
// The expected column holds the line perform() must return, so successes and failures share one
// table. The bodies from here on are hidden from moc, which needs just the class declaration
// above.
void TestEndpoints::callsAndReplies_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("expected");
    // Rows give the path without its /api/v1/ prefix, which is added here. The expected text is a
    // QString so that a row can also compute it at run time.
    const auto row = [](const char *name, const char *op, const char *path, int status, const char *payload,
                        QString expected) {
        QTest::newRow(name) << QString::fromLatin1(op) << QStringLiteral("/api/v1/") + QLatin1String(path) << status
                            << QByteArray(payload) << expected;
    };
    const char *z = "public/connection/zorudir";
    row("connect reply kept whole", "zorudir", z, 200, R"({"expiration_at":"2030-01-31T00:00:00Z","config":{"a":1}})",
        R"({"expiration_at":"2030-01-31T00:00:00Z","config":{"a":1}})");
    // The expiration is checked as a date just when it is text: the number 5 passes through
    // unchanged, while "soon" in the next row fails.
    row("connect expiration a number", "zorudir", z, 200, R"({"expiration_at":5})", R"({"expiration_at":5})");
    row("connect expiration not a date", "zorudir", z, 200, R"({"expiration_at":"soon"})", "failure:unknown");
    row("connect reply a list", "zorudir", z, 200, R"([1])", "failure:unknown");
    // An error status is sent without the success envelope, so this body's code stands at the top
    // level of the reply.
    row("connect 402", "zorudir", z, 402, R"({"code":"EXPIRED"})", "failure:expired");
    const char *p = "public/subscription/profile";
    row("profile", "profile", p, 200,
        R"({"expiration_at":"2030-01-31T00:00:00Z","name":"Pro","profile_url":"https://p"})",
        "Pro,https://p,2030-01-31T00:00:00Z,utc");
    // An offset is folded into UTC: 10:00 at +02:00 is 08:00 UTC, and the time spec becomes utc.
    // The missing profile_url is accepted and reads as null.
    row("profile without url", "profile", p, 200, R"({"expiration_at":"2030-01-31T10:00:00+02:00","name":"Pro"})",
        "Pro,null,2030-01-31T08:00:00Z,utc");
    // A date without an offset is read as local time, so its UTC form depends on the machine and
    // is computed here. At UTC+2, for example, local midnight on 31 January is 22:00 UTC on 30
    // January.
    row("profile local time", "profile", p, 200,
        R"({"expiration_at":"2030-01-31T00:00:00","name":"Pro","profile_url":null})",
        QStringLiteral("Pro,null,%1,local")
            .arg(QDateTime(QDate(2030, 1, 31), QTime(0, 0)).toUTC().toString(Qt::ISODate)));
    // The name is required and must be text. The link may be missing or null, but a value of
    // another type, such as the 2 below, fails the whole profile.
    row("profile without name", "profile", p, 200, R"({"expiration_at":"2030-01-31T00:00:00Z"})", "failure:unknown");
    row("profile name a number", "profile", p, 200, R"({"expiration_at":"2030-01-31T00:00:00Z","name":1})",
        "failure:unknown");
    row("profile url a number", "profile", p, 200,
        R"({"expiration_at":"2030-01-31T00:00:00Z","name":"a","profile_url":2})", "failure:unknown");
    row("profile 401", "profile", p, 401, R"({})", "failure:auth");
    row("profile 502", "profile", p, 502, R"({})", "failure:server");
    const char *s = "public/auth/tg/start";
    row("telegram start", "start", s, 200, R"({"login_session_id":"s1","deeplink":"https://t.me/b?start=x"})",
        "s1,https://t.me/b?start=x");
    row("telegram start without link", "start", s, 200, R"({"login_session_id":"s1"})", "failure:unknown");
    // A 404 counts as an auth failure, the same as the 401 above.
    row("telegram start 404", "start", s, 404, R"({})", "failure:auth");
    const char *c = "public/auth/tg/complete";
    row("poll confirmed", "poll", c, 200, R"({"status":"confirmed","issued_key":"key-9"})", "confirmed,key-9");
    // The status is matched by exact case. Unknown text and a missing status both fall back to
    // pending, so polling can go on, while a status of the wrong type is a failure.
    row("poll upper case is pending", "poll", c, 200, R"({"status":"CONFIRMED"})", "pending,null");
    row("poll expired", "poll", c, 200, R"({"status":"expired"})", "expired,null");
    row("poll without status", "poll", c, 200, R"({})", "pending,null");
    row("poll status a number", "poll", c, 200, R"({"status":3})", "failure:unknown");
    // The key's type is checked even while the status is still pending.
    row("poll key a number", "poll", c, 200, R"({"status":"pending","issued_key":1})", "failure:unknown");
    const char *l = "public/connection/list";
    row("locations", "list", l, 200, R"([{"id":1},{"id":2}])", "2");
    row("locations empty", "list", l, 200, R"([])", "0");
    // One bad element fails the whole list; the result is not a shortened list of 1.
    row("locations with a number", "list", l, 200, R"([{"id":1},2])", "failure:unknown");
    row("locations an object", "list", l, 200, R"({"id":1})", "failure:unknown");
    row("disconnect ignores payload", "disconnect", "public/connection/disconnect", 200, R"("whatever")", "ok");
}

// The reply is bound to the row's path, so the expected text also depends on the call asking for
// that exact path.
void TestEndpoints::callsAndReplies()
{
    QFETCH(QString, op);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, payload);
    QFETCH(QString, expected);
    ScriptedHttpServer server;
    // Successful payloads go inside the API's envelope, which the client has to unwrap; error
    // bodies are sent bare with their status.
    if (status == 200)
        server.route(path, ScriptedReply::envelope(payload));
    else
        server.route(path, ScriptedReply::json(payload, status));
    QCOMPARE(perform(fakes::testApiClientFor(server), op), expected);
}

// Replies that carry what lets someone else use the account (the
// subscription's profile link, the sign-in session) are logged by size only,
// also at debug level.
void TestEndpoints::accountRepliesAreLoggedBySizeOnly_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("payload");
    // A fragment of the payload that must not turn up in any captured line. For the profile it is
    // just the end of the link, so a partly logged link is caught too.
    QTest::addColumn<QString>("secret");
    QTest::newRow("subscription profile")
        << "profile"
        << "/api/v1/public/subscription/profile"
        << QByteArray(
               R"({"expiration_at":"2030-01-31T00:00:00Z","name":"Pro","profile_url":"https://sub.example/p/tok-5521"})")
        << "tok-5521";
    QTest::newRow("telegram start") << "start"
                                    << "/api/v1/public/auth/tg/start"
                                    << QByteArray(
                                           R"({"login_session_id":"sess-8812","deeplink":"https://t.me/b?start=x"})")
                                    << "sess-8812";
}

// Makes one call with debug logging on and the message handler replaced, then checks what was
// logged. It first asks for the response line itself, because a search for the secret would also
// pass on an empty log.
void TestEndpoints::accountRepliesAreLoggedBySizeOnly()
{
    QFETCH(QString, op);
    QFETCH(QString, path);
    QFETCH(QByteArray, payload);
    QFETCH(QString, secret);
    ScriptedHttpServer server;
    server.route(path, ScriptedReply::envelope(payload));
    // Debug output has to be enabled explicitly, or the lines under test might be filtered out
    // before they reach the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("norva.backend.debug=true"));
    // The list is global and still holds the previous row's lines.
    g_endpointLog.clear();
    g_endpointPreviousHandler = qInstallMessageHandler(captureEndpointLog);
    // QVERIFY and QCOMPARE return from the function when they fail, so the handler and the filter
    // rules are put back by a scope guard and not by code at the end.
    const auto restore = qScopeGuard([]() {
        qInstallMessageHandler(g_endpointPreviousHandler);
        QLoggingCategory::setFilterRules(QString());
    });
    // The call must succeed, so that the log examined is that of a normally parsed reply.
    QVERIFY(!perform(fakes::testApiClientFor(server), op).startsWith(QLatin1String("failure")));
    const QStringList responses = g_endpointLog.filter(QStringLiteral("[HTTP response] GET"));
    // Both calls in the table are GETs, and one call must log exactly one response line.
    QCOMPARE(responses.size(), 1);
    QVERIFY2(responses.first().contains(QStringLiteral("bytes, not logged")), qPrintable(responses.first()));
    // Searches every captured line, not just the response one, so the secret can't slip out
    // through a request or parsing message either.
    QVERIFY2(!g_endpointLog.join(QLatin1Char('\n')).contains(secret),
             qPrintable(g_endpointLog.join(QLatin1Char('\n'))));
}

// Checks what is sent, not what comes back: one fallback reply answers every path, and the results
// of perform() are ignored. The requests are then looked up by index, so the order of the calls
// below matters.
void TestEndpoints::requestsCarryTheirParameters()
{
    ScriptedHttpServer server;
    server.setFallback(
        [](const fakes::RecordedRequest &) { return ScriptedReply::envelope(R"({"status":"pending"})"); });
    const ApiClient client = fakes::testApiClientFor(server);
    perform(client, QStringLiteral("zorudir"));
    perform(client, QStringLiteral("zorudir-named"));
    perform(client, QStringLiteral("poll"));
    const auto &requests = server.requests();
    QCOMPARE(requests.size(), size_t(3));
    // Comparing the whole target also proves that an absent gateway name adds no gateway_name
    // parameter.
    QCOMPARE(requests[0].target, QStringLiteral("/api/v1/public/connection/zorudir?gate_id=7"));
    QCOMPARE(requests[1].query.queryItemValue(QStringLiteral("gate_id")), QStringLiteral("7"));
    // The space in "gw 1" is encoded in the URL, so the value is fully decoded before the
    // comparison.
    QCOMPARE(requests[1].query.queryItemValue(QStringLiteral("gateway_name"), QUrl::FullyDecoded),
             QStringLiteral("gw 1"));
    QCOMPARE(requests[2].method, QByteArray("POST"));
    QCOMPARE(requests[2].path, QStringLiteral("/api/v1/public/auth/tg/complete"));
    QCOMPARE(requests[2].header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(requests[2].body, QByteArray(R"({"login_session_id":"session-1"})"));
}

// Covers the date parser on its own, then the profile's JSON form. A Z suffix gives UTC, no suffix
// gives local time, and unreadable text gives no value.
void TestEndpoints::isoDates()
{
    QCOMPARE(parseIsoDateTime(QStringLiteral("2030-01-31T00:00:00Z"))->timeSpec(), Qt::UTC);
    QCOMPARE(parseIsoDateTime(QStringLiteral("2030-01-31T00:00:00"))->timeSpec(), Qt::LocalTime);
    // A space in place of the T and a fraction of a second are accepted, and the 123 milliseconds
    // are kept.
    QCOMPARE(*parseIsoDateTime(QStringLiteral("2030-01-31 00:00:00.123Z")),
             QDateTime(QDate(2030, 1, 31), QTime(0, 0, 0, 123), Qt::UTC));
    QVERIFY(!parseIsoDateTime(QStringLiteral("31.01.2030")));
    QVERIFY(!parseIsoDateTime(QString()));
    const SubscriptionProfile profile{QDateTime(QDate(2030, 1, 31), QTime(0, 0), Qt::UTC), QStringLiteral("n"),
                                      std::nullopt};
    // Writing uses milliseconds even when they are zero, and writes the absent link as an explicit
    // null instead of leaving the key out.
    QCOMPARE(QString::fromStdString(profile.toJson().dump()),
             QStringLiteral(R"({"expiration_at":"2030-01-31T00:00:00.000Z","name":"n","profile_url":null})"));
    // Reading back what was written must give an equal profile, including null turning back into
    // an absent link.
    QCOMPARE(SubscriptionProfile::fromJson(profile.toJson()), profile);
}

// The scenario text steers the setup in heartbeat(); for 204 and 503 it is also converted to the
// status number to send.
void TestEndpoints::heartbeat_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("up");
    QTest::newRow("200") << "200" << true;
    QTest::newRow("204 is not up") << "204" << false;
    QTest::newRow("503") << "503" << false;
    // The answer hangs on the status in the headers, so a body that is still trickling in doesn't
    // turn an up server into a down one.
    QTest::newRow("200 with a slow body") << "drip" << true;
    QTest::newRow("no headers in time") << "stall" << false;
    QTest::newRow("no handshake") << "no-handshake" << false;
    QTest::newRow("untrusted certificate") << "untrusted" << false;
    QTest::newRow("refused") << "refused" << false;
}

// Sets up one scripted peer per scenario and expects a plain yes or no: a refused, untrusted or
// silent peer yields false and not an exception.
void TestEndpoints::heartbeat()
{
    QFETCH(QString, scenario);
    QFETCH(bool, up);
    ScriptedHttpServer::Options options;
    // The options are passed to the server's constructor, so the handshake and certificate choices
    // must be made before it is built.
    options.stallHandshake = scenario == QLatin1String("no-handshake");
    if (scenario == QLatin1String("untrusted"))
        options.identity = TestPki::instance().rogueLeaf;
    // Held by pointer so that the refused scenario can destroy it before the probe starts.
    auto server = std::make_unique<ScriptedHttpServer>(options);
    ScriptedReply reply = ScriptedReply::text("ok", 200);
    if (scenario == QLatin1String("204") || scenario == QLatin1String("503"))
        reply = ScriptedReply::text("", scenario.toInt());
    if (scenario == QLatin1String("drip")) {
        // 64 bytes in chunks of 4 make 16 chunks at 200 ms, so about 3 seconds of body against a
        // drain limit of 300 ms.
        reply = ScriptedReply::text(QByteArray(64, 'x'));
        reply.dripChunk = 4;
        reply.dripInterval = 200ms; // the body outlasts the drain limit
    }
    // Set after the branches above, since they replace the whole reply object.
    reply.stall = scenario == QLatin1String("stall");
    server->route(QStringLiteral("/heartbeat"), reply);
    // Read while the server still exists; the refused scenario destroys it next and then probes
    // this same address with nobody listening.
    const QString host = server->authority(QStringLiteral("localhost"));
    if (scenario == QLatin1String("refused"))
        server.reset();
    ProbeSettings settings;
    settings.ssl = TestPki::instance().clientSslConfiguration();
    // The short limit is used where no headers will come. Rows that expect an answer get 3 s, so a
    // slow machine doesn't turn them into false failures.
    const bool expectSilence = scenario == QLatin1String("stall") || scenario == QLatin1String("no-handshake");
    settings.headerTimeout = expectSilence ? 300ms : 3s;
    settings.drainLimit = 300ms;
    // The probe is tied to this scope and is cancelled when the scope goes, so it must outlive the
    // runTask() call.
    TaskScope owner;
    QCOMPARE(test::runTask(checkHeartbeat(owner.guard(), host, settings)), up);
    // The pointer is null in the refused scenario, and front() needs a recorded request, which an
    // up result in this row implies.
    if (server && scenario == QLatin1String("200")) {
        // A plain probe: none of the API's headers.
        QVERIFY(!server->requests().front().header("X-Access-Key"));
        QVERIFY(!server->requests().front().header("X-HWID"));
    }
}

// A broken transfer must yield neither bytes nor status, even if a 200 had already arrived in the
// headers. An HTTP error is not a broken transfer: the 404 row keeps its status and body.
void TestEndpoints::relayFetch_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QByteArray>("bytes"); // "-" for none
    QTest::addColumn<int>("status");       // -1 for none
    QTest::newRow("200") << "200" << QByteArray("{\"relays\":[]}") << 200;
    QTest::newRow("404 keeps its body") << "404" << QByteArray("missing") << 404;
    QTest::newRow("plain http") << "http" << QByteArray("{\"relays\":[]}") << 200;
    QTest::newRow("slow but steady") << "drip" << QByteArray(40, 'x') << 200;
    QTest::newRow("headers then silence") << "silence" << QByteArray("-") << -1;
    QTest::newRow("drips past the time limit") << "endless" << QByteArray("-") << -1;
    QTest::newRow("no headers in time") << "stall" << QByteArray("-") << -1;
    QTest::newRow("closed mid-body") << "cut" << QByteArray("-") << -1;
    QTest::newRow("larger than the cap") << "huge" << QByteArray("-") << -1;
    QTest::newRow("untrusted certificate") << "untrusted" << QByteArray("-") << -1;
}

// Each failing scenario trips a different check, with the other limits left wide enough that they
// can't be the cause.
void TestEndpoints::relayFetch()
{
    QFETCH(QString, scenario);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    ScriptedHttpServer::Options options;
    if (scenario == QLatin1String("http"))
        options.mode = ScriptedHttpServer::Mode::http;
    if (scenario == QLatin1String("untrusted"))
        options.identity = TestPki::instance().rogueLeaf;
    ScriptedHttpServer server(options);
    // Rows expecting no result carry status -1 and so get a normal 200 reply here; their failure
    // comes from the transfer settings below, not from the status.
    ScriptedReply reply = ScriptedReply::text(status == 404 ? QByteArray("missing") : QByteArray("{\"relays\":[]}"),
                                              status == 404 ? 404 : 200);
    // 40 bytes in chunks of 10 are 4 chunks. At 100 ms the body takes under half a second; at 5 s
    // the first pause already exceeds the 500 ms idle limit.
    if (scenario == QLatin1String("drip") || scenario == QLatin1String("silence")) {
        reply = ScriptedReply::text(QByteArray(40, 'x'));
        reply.dripChunk = 10;
        reply.dripInterval = scenario == QLatin1String("drip") ? 100ms : 5s;
    }
    // Each pause of 100 ms stays under the 500 ms idle limit, and 400 bytes stay under the 4096
    // cap, so the 1 s limit on the whole body is what ends this one.
    if (scenario == QLatin1String("endless")) {
        reply = ScriptedReply::text(QByteArray(400, 'x')); // 4 s at this pace, never silent
        reply.dripChunk = 10;
        reply.dripInterval = 100ms;
    }
    // The body is 13 bytes long, so the connection closes after {"r and the fragment must not be
    // returned.
    if (scenario == QLatin1String("cut"))
        reply.closeAfterBodyBytes = 3;
    // 5000 bytes exceed the 4096 cap set below; the result is dropped as a whole, not cut to the
    // cap.
    if (scenario == QLatin1String("huge"))
        reply = ScriptedReply::text(QByteArray(5000, 'x'));
    reply.stall = scenario == QLatin1String("stall");
    server.route(QStringLiteral("/relay.txt"), reply);
    ProbeSettings settings;
    settings.ssl = TestPki::instance().clientSslConfiguration();
    settings.headerTimeout = scenario == QLatin1String("stall") ? 300ms : 3s;
    // Short limits only where tripping them is the point: a steady drip must
    // pass even on a loaded machine.
    const bool steady = scenario == QLatin1String("drip");
    settings.idleTimeout = steady ? 5s : 500ms;
    settings.bodyTimeLimit = steady ? 20s : 1s;
    settings.maxBodyBytes = 4096;
    TaskScope owner;
    const RelayBytes got = test::runTask(fetchRelayBytes(
        owner.guard(), server.url(QStringLiteral("/relay.txt"), QStringLiteral("localhost")), settings));
    // Turns the table's markers back into absent values, as QTest columns here hold plain types:
    // "-" for bytes and any negative number for status.
    QCOMPARE(got.bytes, bytes == "-" ? std::nullopt : std::optional<QByteArray>(bytes));
    QCOMPARE(got.status, status < 0 ? std::nullopt : std::optional<int>(status));
}
void TestEndpoints::connectAndHeadersHaveTheirOwnLimits_data()
{
    QTest::addColumn<QString>("probe");
    // The delays and limits are in milliseconds. In the first two rows 2000 + 2000 = 4000 exceeds
    // 3500, so one timer shared by both phases would fail them. In the last two, a 3000 handshake
    // exceeds its limit of 1000 although the header limit of 10000 would allow it.
    QTest::addColumn<int>("handshakeDelayMs");
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<int>("connectLimitMs");
    QTest::addColumn<int>("headerLimitMs");
    QTest::addColumn<bool>("up");
    // A slow network: each phase well inside its own limit, both together
    // past either one.
    QTest::newRow("heartbeat: slow handshake, slow headers") << "heartbeat" << 2000 << 2000 << 3500 << 3500 << true;
    QTest::newRow("relay: slow handshake, slow headers") << "relay" << 2000 << 2000 << 3500 << 3500 << true;
    // The connection has its own limit, whatever the headers' one.
    QTest::newRow("heartbeat: handshake past its limit") << "heartbeat" << 3000 << 0 << 1000 << 10000 << false;
    QTest::newRow("relay: handshake past its limit") << "relay" << 3000 << 0 << 1000 << 10000 << false;
}

// Delays the handshake and the reply separately and runs the row's probe. The relay fetch is
// judged by its status alone, present when up and absent when not.
void TestEndpoints::connectAndHeadersHaveTheirOwnLimits()
{
    QFETCH(QString, probe);
    QFETCH(int, handshakeDelayMs);
    QFETCH(int, replyDelayMs);
    QFETCH(int, connectLimitMs);
    QFETCH(int, headerLimitMs);
    QFETCH(bool, up);
    ScriptedHttpServer::Options options;
    options.handshakeDelay = std::chrono::milliseconds(handshakeDelayMs);
    ScriptedHttpServer server(options);
    ScriptedReply reply = ScriptedReply::text("{\"relays\":[]}");
    reply.delay = std::chrono::milliseconds(replyDelayMs);
    // Both paths get the same delayed reply, so either probe can run against this setup.
    server.route(QStringLiteral("/heartbeat"), reply);
    server.route(QStringLiteral("/relay.txt"), reply);
    ProbeSettings settings;
    settings.ssl = TestPki::instance().clientSslConfiguration();
    settings.connectTimeout = std::chrono::milliseconds(connectLimitMs);
    settings.headerTimeout = std::chrono::milliseconds(headerLimitMs);
    TaskScope owner;
    if (probe == QLatin1String("heartbeat")) {
        QCOMPARE(
            test::runTask(checkHeartbeat(owner.guard(), server.authority(QStringLiteral("localhost")), settings), 30s),
            up);
    } else {
        const RelayBytes got = test::runTask(
            fetchRelayBytes(owner.guard(), server.url(QStringLiteral("/relay.txt"), QStringLiteral("localhost")),
                            settings),
            30s);
        QCOMPARE(got.status, up ? std::optional<int>(200) : std::nullopt);
    }
    // The slow peer did get the request when the probe counted it up.
    QCOMPARE(!server.requests().empty(), up);
}

void TestEndpoints::probeEndsWithItsOwner_data()
{
    QTest::addColumn<QString>("probe");
    QTest::newRow("heartbeat") << "heartbeat";
    QTest::newRow("relay") << "relay";
}

// Destroys the owning scope while a probe waits for headers, and expects the probe to end at once
// with TaskCancelled.
void TestEndpoints::probeEndsWithItsOwner()
{
    QFETCH(QString, probe);
    // A peer that never answers, and limits nothing reaches: only the
    // owner's going can end the probe.
    ScriptedHttpServer server;
    ScriptedReply silent = ScriptedReply::text("never sent");
    silent.stall = true;
    server.route(QStringLiteral("/heartbeat"), silent);
    server.route(QStringLiteral("/relay.txt"), silent);
    ProbeSettings settings;
    settings.ssl = TestPki::instance().clientSslConfiguration();
    settings.connectTimeout = settings.headerTimeout = settings.drainLimit = 1h;
    settings.idleTimeout = settings.bodyTimeLimit = 1h;
    // Held by pointer so the scope can be destroyed in the middle of the test.
    auto owner = std::make_unique<TaskScope>();
    const ScopeGuard guard = owner->guard();
    // The lambda must keep its name and outlive the task: a coroutine lambda's captures live in
    // the lambda object, not in the coroutine frame. Calling a temporary one would leave the
    // references dangling after the first suspension.
    const auto run = [&]() -> QCoro::Task<> {
        if (probe == QLatin1String("heartbeat"))
            co_await checkHeartbeat(guard, server.authority(QStringLiteral("localhost")), settings);
        else
            co_await fetchRelayBytes(guard, server.url(QStringLiteral("/relay.txt"), QStringLiteral("localhost")),
                                     settings);
    };
    // A QCoro task starts running as soon as it is called, so the probe is under way before
    // anything waits for it.
    QCoro::Task<> task = run();
    // Waits until the request has reached the server, so the cancellation hits a probe waiting for
    // its reply and not one still connecting.
    QTRY_VERIFY(!server.requests().empty());
    QVERIFY(!task.isReady());
    owner.reset();
    // Checked without going back to the event loop: destroying the scope must finish the task
    // before reset() returns.
    QVERIFY(task.isReady());
    // The probe must end by throwing, so a cancelled one can't be read as a server that is down.
    QVERIFY_THROWS_EXCEPTION(TaskCancelled, test::runTask(std::move(task)));
}
#endif

// Supplies main(). The .moc include that follows is needed because the Q_OBJECT class is declared
// in this source file and not in a header.
NORVA_TEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
