// The API client against the scripted HTTPS server on loopback: envelopes,
// retries, pinning over real handshakes, headers, redirects, logs.

#include "backend/access_key_store.h"
#include "backend/api_client.h"
#include "backend/remote_config.h"
#include "core/app_config.h"
#include "core/app_logger.h"
#include "core/client_environment.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "failure_kind_metatype.h"
#include "fakes/backend_stack.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "fakes/scripted_http_server.h"
#include "support/peer_thread.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>

using namespace norva;
using namespace std::chrono_literals;
using fakes::ScriptedHttpServer;
using fakes::ScriptedReply;
using fakes::TestPki;

namespace {

// Holds the text of the backend category's messages. Tests count and search these lines, so init()
// empties the list before each test function and each data row; otherwise one row's counts would
// include the lines of the row before.
QStringList g_log;
// The handler that was active before initTestCase installed captureLog. It gets the messages of
// other categories, and cleanupTestCase puts it back. A null value is fine there, since Qt takes
// null as its default handler.
QtMessageHandler g_previous = nullptr;
// Splits messages by category: backend lines go into g_log and are not printed, the others pass on
// unchanged, so Qt Test's own handling of warnings keeps working during the run.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category is a plain C string that may be null, hence the check first. Wrapping it in a
    // QByteArray compares the text; a bare == would compare two pointers.
    if (context.category && QByteArray(context.category) == "norva.backend")
        g_log << message;
    else if (g_previous)
        g_previous(type, context, message);
}

// A client for `server` as seen under `host`, with short limits and
// recorded retry pauses.
struct Harness {
    std::vector<int> retryPauses; // the attempt numbers paused for
    ApiTransportSettings settings;
    // Host name to its accepted pins. client() builds the pinner from this map, so a test fills it
    // before asking for a client.
    QMap<QString, QStringList> pins;
    // Read through a lambda each time the headers are made, so a test can change it while a
    // request is under way. An empty optional stands for having no key.
    std::optional<QString> key = QStringLiteral("secret-access-key-1");
    QString scheme = QStringLiteral("https");

    // The pause callback set here, and the key callback set in client(), capture this object's
    // address. A Harness must therefore stay where it is and outlive the requests of the clients
    // it made.
    Harness()
    {
        settings.ssl = TestPki::instance().clientSslConfiguration();
        // Long enough for a loaded machine; the time-out rows shorten them.
        settings.connectTimeout = 3s;
        settings.receiveTimeout = 3s;
        // Takes the place of the real pauses of 300 ms and 800 ms: the attempt number is noted for
        // later checks, and 1 ms keeps rows with three tries fast.
        settings.retryDelay = [this](int attempt) {
            retryPauses.push_back(attempt);
            return 1ms;
        };
    }

    // Each call builds a separate client. A test that needs two requests on the same client keeps
    // the returned pointer instead of calling this again.
    std::shared_ptr<ApiHttpClient> client(const ScriptedHttpServer &server,
                                          const QString &host = QStringLiteral("localhost"))
    {
        return client(server.port(), host);
    }
    // Needs just a port number, so a client can be made for a server that is already destroyed or
    // that lives on another thread.
    std::shared_ptr<ApiHttpClient> client(quint16 port, const QString &host)
    {
        ApiHeadersInterceptor headers;
        headers.hwid = QStringLiteral("hwid-digest-value");
        headers.deviceName = QStringLiteral("Device Name Value");
        headers.appVersion = QStringLiteral("1.2.3");
        headers.userAgent = QStringLiteral("Norva Zorudir (v1.2.3/windows)");
        headers.acceptLanguage = []() { return QStringLiteral("en"); };
        // A callback and not a value: the key is looked up when the headers are built, which is
        // what lets a retry carry a newer key than the first try did.
        headers.accessKey = [this]() { return key; };
        return std::make_shared<ApiHttpClient>(QStringLiteral("%1://%2:%3/api/v1/").arg(scheme, host).arg(port),
                                               headers, CertificatePinner(pins), settings);
    }
};

// Builds a minimal request. POST gets a small JSON object so that there is a body to send; other
// methods leave the body unset. Tests that need another body or flag change the returned value.
ApiRequest request(const QByteArray &method, const QString &path)
{
    ApiRequest r;
    r.method = method;
    r.path = path;
    if (method == "POST")
        r.body = OrderedJson{{"login_session_id", "s-1"}};
    return r;
}

// The outcome of a request: the data as JSON text, or the failure.
struct Outcome {
    // Success is judged by whether this is set, not by its text: a null payload arrives here as
    // the four characters null, which is still an answer.
    std::optional<std::string> data;
    std::optional<HttpTransportError> error;
};

// Drives the coroutine to its end, with 20 s as the outer limit, and turns its result into a value
// that a test can compare. Exactly one of the two fields is set on return; exceptions other than
// HttpTransportError pass through to the caller. The client is taken by value, so a temporary from
// Harness::client() lives until the request is over.
Outcome run(std::shared_ptr<ApiHttpClient> client, ApiRequest r)
{
    Outcome out;
    try {
        // dump() writes compact JSON, so a text payload keeps its quotes: hello is compared as
        // "hello" with the quotes included.
        out.data = test::runTask(client->send(std::move(r)), 20s).data.dump();
    } catch (const HttpTransportError &e) {
        out.error = e;
    }
    return out;
}

} // namespace

// Qt Test runs these slots in the order they are declared and calls the slot with the _data suffix
// first to fill the rows of its namesake. Each test builds its own server and client; the log list
// is the state they share.
class TestApiClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init() { g_log.clear(); }
    void unwrapsTheEnvelope_data();
    void unwrapsTheEnvelope();
    void retriesTransientFailures_data();
    void retriesTransientFailures();
    void retryPausesAndRules();
    void pinsAreCheckedAtTheHandshake_data();
    void pinsAreCheckedAtTheHandshake();
    void sendsTheHeadersThroughTheProviders_data();
    void sendsTheHeadersThroughTheProviders();
    void acceptLanguage_data();
    void acceptLanguage();
    void deviceNameAndMasking();
    void sensitiveCallsLogBodiesBySizeOnly();
    void redirectsStayWithinTheOrigin();
    void aRetryEvaluatesTheHeadersAgain();
    void aRetryAfterAConnectTimeoutUsesANewConnection();
    void aSlowAnswerWithinTheReceiveLimitArrivesOnce_data();
    void aSlowAnswerWithinTheReceiveLimitArrivesOnce();
    void aBusyEventLoopDoesNotTimeARequestOut_data();
    void aBusyEventLoopDoesNotTimeARequestOut();
    void aRequestReachesTheServerAtMostThreeTimes_data();
    void aRequestReachesTheServerAtMostThreeTimes();
    void requestsEndWithTheirContainer_data();
    void requestsEndWithTheirContainer();
};

// moc cannot read raw string literals: it skips the bodies.
#ifndef Q_MOC_RUN
void TestApiClient::initTestCase()
{
    // The checks count the request, response and error lines. Debug output of the category is
    // switched on explicitly so that those counts do not depend on the logging rules of the
    // machine.
    QLoggingCategory::setFilterRules(QStringLiteral("norva.backend.debug=true"));
    g_previous = qInstallMessageHandler(captureLog);
    TestPki::instance();
}

// Rows pair one raw reply with either a payload or an exception text. An empty data column marks a
// failure row, which works because even a null payload has the non-empty text null. In success
// rows the last two columns are fillers and are not checked.
void TestApiClient::unwrapsTheEnvelope_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("data");      // expected payload JSON, or empty on failure
    QTest::addColumn<QString>("exception"); // expected ApiException text
    QTest::addColumn<FailureKind>("failure");
    const QByteArray json = "application/json; charset=utf-8";
    QTest::newRow("ok list") << 200 << json << QByteArray(R"({"code":"OK","response":[1,2]})") << "[1,2]"
                             << "" << FailureKind::unknown;
    // JSON without a code member is not treated as an envelope: the whole object is handed on as
    // the payload.
    QTest::newRow("no code") << 200 << json << QByteArray(R"({"a":1})") << R"({"a":1})"
                             << "" << FailureKind::unknown;
    QTest::newRow("text body") << 200 << QByteArray("text/plain") << QByteArray("hello") << R"("hello")"
                               << "" << FailureKind::unknown;
    // An envelope that says OK but has no response member still succeeds, with JSON null as its
    // data.
    QTest::newRow("ok without response") << 200 << json << QByteArray(R"({"code":"OK"})") << "null"
                                         << "" << FailureKind::unknown;
    // A body that claims to be JSON but does not parse is no failure. The raw text becomes a JSON
    // string, so the five characters {oops are expected with quotes around them.
    QTest::newRow("broken json kept as text") << 200 << json << QByteArray("{oops") << R"("{oops")"
                                              << "" << FailureKind::unknown;
    // Status 200 alone does not make a success: a code other than OK is turned into an
    // ApiException that carries the code and the exception text found in the response.
    QTest::newRow("server code") << 200 << json << QByteArray(R"({"code":"BANNED","response":{"exception":"x"}})") << ""
                                 << "ApiException(Server code BANNED, status: 200, code: BANNED, exception: x)"
                                 << FailureKind::unknown;
    // A numeric code is still compared and printed as text, so 5 gives Server code 5. With a null
    // response there is no exception text, which prints as null.
    QTest::newRow("code not a text") << 200 << json << QByteArray(R"({"code":5,"response":null})") << ""
                                     << "ApiException(Server code 5, status: 200, code: 5, exception: null)"
                                     << FailureKind::unknown;
    // With an error status the status decides and the envelope's code is not carried over: the
    // body says NOPE, yet the expected text has code: null. The exception text is still taken from
    // the body.
    QTest::newRow("404") << 404 << json << QByteArray(R"({"code":"NOPE","response":{"exception":"gone"}})") << ""
                         << "ApiException(HTTP 404, status: 404, code: null, exception: gone)" << FailureKind::auth;
    // The body here is HTML, so no exception text can be taken from it; the status by itself is
    // enough to map 402 to subscriptionExpired.
    QTest::newRow("402 text") << 402 << QByteArray("text/html") << QByteArray("<h1>pay</h1>") << ""
                              << "ApiException(HTTP 402, status: 402, code: null, exception: null)"
                              << FailureKind::subscriptionExpired;
    QTest::newRow("503") << 503 << json << QByteArray(R"({"response":{"exception":null}})") << ""
                         << "ApiException(HTTP 503, status: 503, code: null, exception: null)" << FailureKind::server;
}

// Serves the row's reply once and checks the payload or the error. Failure rows go further and
// check the wrapped ApiException, the failure kind it maps to, and that no response or error line
// was logged.
void TestApiClient::unwrapsTheEnvelope()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, data);
    QFETCH(QString, exception);
    QFETCH(FailureKind, failure);
    ScriptedHttpServer server;
    server.route(QStringLiteral("/api/v1/x"), ScriptedReply::text(body, status, contentType));
    Harness h;
    const Outcome out = run(h.client(server), request("GET", QStringLiteral("x")));
    QCOMPARE(server.requests().size(), size_t(1)); // envelope failures are never retried
    if (!data.isEmpty()) {
        QVERIFY(out.data);
        QCOMPARE(QString::fromStdString(*out.data), data);
        return;
    }
    // The client reports a rejected envelope as a transport error with an ApiException inside, so
    // the outer error is checked before the inner one is read.
    QVERIFY(out.error);
    QVERIFY(out.error->apiException());
    QCOMPARE(out.error->apiException()->toString(), exception);
    // mapToFailure works on an exception pointer, as a catch-all handler would have it, so the
    // stored error is wrapped again before the call.
    QCOMPARE(mapToFailure(std::make_exception_ptr(*out.error)).kind(), failure);
    // A rejected envelope writes neither a response nor an error line.
    QCOMPARE(g_log.filter(QStringLiteral("[HTTP error]")).size(), 0);
    QCOMPARE(g_log.filter(QStringLiteral("[HTTP response]")).size(), 0);
}

// Each row names a server behaviour and the exact number of tries it must cause. One first try
// plus two retries makes 3 the upper limit; 1 means that the failure must not be retried.
void TestApiClient::retriesTransientFailures_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("tries"); // requests (or connections) the server saw
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<FailureKind>("failure");
    // Spares the rows the explicit type conversions: the << operator of a data row needs exactly
    // the type of the column, and a plain C string would not match the QByteArray column.
    const auto row = [](const char *name, QByteArray method, const char *scenario, int tries, bool ok, FailureKind f) {
        QTest::newRow(name) << method << QString::fromLatin1(scenario) << tries << ok << f;
    };
    row("GET receive time-out", "GET", "stall", 3, false, FailureKind::network);
    row("POST receive time-out", "POST", "stall", 3, false, FailureKind::network);
    row("GET connect time-out", "GET", "no-handshake", 3, false, FailureKind::network);
    row("POST connect time-out", "POST", "no-handshake", 3, false, FailureKind::network);
    row("GET refused", "GET", "refused", 3, false, FailureKind::network);
    row("POST refused", "POST", "refused", 3, false, FailureKind::network);
    row("GET closed mid-body", "GET", "cut", 3, false, FailureKind::network);
    row("GET recovers on third try", "GET", "stall-stall-ok", 3, true, FailureKind::unknown);
    // The same broken chain gives 3 tries for GET and 1 for POST. The failure is unclassified, and
    // shouldRetry() repeats such a failure for GET but not for POST, as retryPausesAndRules shows.
    row("GET untrusted certificate", "GET", "untrusted", 3, false, FailureKind::unknown);
    row("POST untrusted certificate", "POST", "untrusted", 1, false, FailureKind::unknown);
    // A pin mismatch is reported as badCertificate, a kind that is not retried even for GET,
    // unlike the untrusted chain above.
    row("GET pin mismatch", "GET", "wrong-pin", 1, false, FailureKind::unknown);
    // A 500 is an answer from the server and carries an ApiException, so the first try is final
    // for GET and POST alike.
    row("GET 500", "GET", "500", 1, false, FailureKind::server);
    row("POST 500", "POST", "500", 1, false, FailureKind::server);
    row("GET slow drip within limit", "GET", "drip", 1, true, FailureKind::unknown);
    row("GET endless drip past the deadline", "GET", "endless-drip", 3, false, FailureKind::network);
    // A body larger than maxResponseBytes ends the request after one try and maps to unknown
    // instead of network.
    row("GET body over the cap", "GET", "huge", 1, false, FailureKind::unknown);
}

// Sets up the server for the scenario, makes one request and then compares three independent
// records of the tries: the pauses noted by the Harness, the requests or connections the server
// saw, and the log lines.
void TestApiClient::retriesTransientFailures()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, scenario);
    QFETCH(int, tries);
    QFETCH(bool, succeeds);
    QFETCH(FailureKind, failure);

    ScriptedHttpServer::Options options;
    if (scenario == QLatin1String("no-handshake"))
        options.stallHandshake = true;
    if (scenario == QLatin1String("untrusted"))
        options.identity = TestPki::instance().rogueLeaf;
    // otherLeaf has a chain the client accepts, as the unpinned row of the pin test shows, so in
    // this scenario the pin is the sole reason for the refusal.
    if (scenario == QLatin1String("wrong-pin"))
        options.identity = TestPki::instance().otherLeaf;
    // Held by pointer because the refused scenario has to destroy the server before the request is
    // made.
    auto server = std::make_unique<ScriptedHttpServer>(options);
    const QString path = QStringLiteral("/api/v1/x");
    const QByteArray ok = R"({"code":"OK","response":{"fine":true}})";
    Harness h;
    // The pin is set in every scenario, so the rows that succeed also pass the pin check instead
    // of skipping it.
    h.pins.insert(QStringLiteral("localhost"), {TestPki::instance().leaf.opensslPin});
    // Small enough for the 10000-byte text of the huge scenario to exceed it, yet above the 3027
    // bytes of the endless drip. That body must fail by its deadline, not by its size.
    h.settings.maxResponseBytes = 4096;
    // These scenarios wait for a limit to run out or measure against it, so they use 500 ms. Three
    // stalled tries then take about 1.5 s, not 9 s. The others keep 3 s, which leaves room on a
    // slow machine.
    if (scenario == QLatin1String("stall") || scenario == QLatin1String("stall-stall-ok")
        || scenario == QLatin1String("no-handshake") || scenario == QLatin1String("drip")
        || scenario == QLatin1String("endless-drip")) {
        h.settings.connectTimeout = 500ms;
        h.settings.receiveTimeout = 500ms;
    }
    ScriptedReply stall;
    stall.stall = true;
    if (scenario == QLatin1String("stall")) {
        server->route(path, stall);
    } else if (scenario == QLatin1String("stall-stall-ok")) {
        // Queued replies are used up first, one per request, before the standing route applies.
        // Two stalls followed by the route give two time-outs and a good third try.
        server->enqueue(path, stall);
        server->enqueue(path, stall);
        server->route(path, ScriptedReply::json(ok));
    } else if (scenario == QLatin1String("cut")) {
        // The status and headers arrive complete and the connection closes after 5 bytes of the
        // body. The client must see this as a lost connection and not take the short text as a
        // payload.
        ScriptedReply cut = ScriptedReply::json(ok);
        cut.closeAfterBodyBytes = 5;
        server->route(path, cut);
    } else if (scenario == QLatin1String("close")) {
        ScriptedReply close;
        close.closeWithoutReply = true;
        server->route(path, close);
    } else if (scenario == QLatin1String("500")) {
        server->route(path, ScriptedReply::withStatus(500));
    } else if (scenario == QLatin1String("drip")) {
        ScriptedReply drip = ScriptedReply::json(ok);
        // The body is 38 bytes long, so chunks of 4 make ten pieces, 100 ms apart. No gap comes
        // near the 500 ms limit, and the row expects success on the first try: steady progress may
        // last longer than the receive limit.
        drip.dripChunk = 4;
        drip.dripInterval = 100ms; // about a second in all, twice the 500 ms limit
        server->route(path, drip);
    } else if (scenario == QLatin1String("endless-drip")) {
        // A byte every 100 ms: never idle for the 500 ms limit, but the
        // whole body would take five minutes; each try ends at its deadline.
        ScriptedReply drip = ScriptedReply::json("{\"code\":\"OK\",\"response\":\"" + QByteArray(3000, 'a') + "\"}");
        // One byte at a time over 3027 bytes is about 303 s. The pauses between bytes are too
        // short to count as silence, so a separate limit on the whole try has to end it.
        drip.dripChunk = 1;
        drip.dripInterval = 100ms;
        server->route(path, drip);
    } else if (scenario == QLatin1String("huge")) {
        server->route(path, ScriptedReply::json(R"({"code":"OK","response":")" + QByteArray(10000, 'a') + "\"}"));
    } else {
        server->route(path, ScriptedReply::json(ok));
    }

    // Read before the reset below, since the port cannot be asked for once the server is gone.
    const quint16 port = server->port();
    if (scenario == QLatin1String("refused"))
        server.reset(); // nothing listens on the port any more
    // The client is built from the saved port and not from the server, which no longer exists in
    // the refused scenario.
    const Outcome out = run(h.client(port, QStringLiteral("localhost")), request(method, QStringLiteral("x")));

    QCOMPARE(bool(out.data), succeeds);
    // Reading the error is valid here: the check above has shown that there is no data, and run()
    // then always has an error.
    if (!succeeds)
        QCOMPARE(mapToFailure(std::make_exception_ptr(*out.error)).kind(), failure);
    // Two pauses at most, for attempts 0 and 1, one per retry.
    std::vector<int> pauses;
    // Builds the expected list of attempt numbers: 3 tries give 0 and 1, and 1 try gives an empty
    // list. Comparing the whole list also catches a pause taken after the last try.
    for (int i = 0; i < tries - 1; ++i)
        pauses.push_back(i);
    QCOMPARE(h.retryPauses, pauses);
    // In the refused scenario the pointer is null and there are no server counts, so the pauses
    // and the log lines alone prove the number of tries.
    if (server) {
        const bool handshakeFails = scenario == QLatin1String("no-handshake") || scenario == QLatin1String("untrusted")
                                    || scenario == QLatin1String("wrong-pin");
        if (handshakeFails) {
            QCOMPARE(server->requests().size(), size_t(0)); // nothing was written
            // A retry may queue on the connection that is still handshaking.
            QVERIFY(server->connectionCount() >= 1 && server->connectionCount() <= tries);
        } else {
            QCOMPARE(int(server->requests().size()), tries);
        }
    }
    // Every try logs its request; a final failure logs one error line per try.
    QCOMPARE(g_log.filter(QStringLiteral("[HTTP request]")).size(), tries);
    if (!succeeds) {
        const QStringList errors = g_log.filter(QStringLiteral("[HTTP error]"));
        // An answer with an error status writes no error line, so the 500 rows expect 0 although
        // they fail. A stalled GET expects 3.
        QCOMPARE(errors.size(), out.error->apiException() ? 0 : tries);
        // Putting the lines into a set removes duplicates, so a size of at most one means that
        // each try logged the same text. Zero covers the rows without error lines.
        QVERIFY(QSet<QString>(errors.begin(), errors.end()).size() <= 1); // identical lines
    }
}

// Calls the retry decision directly, without a server, to cover combinations that are hard to
// provoke over a socket. The arguments are the error, the zero-based number of the attempt that
// failed, a flag that forbids retries when true, and the method.
void TestApiClient::retryPausesAndRules()
{
    // The pause depends on the attempt that just failed: 300 ms after the first and 800 ms after
    // the second, so two retries add 1.1 s of waiting.
    QCOMPARE(defaultRetryDelay(0), 300ms);
    QCOMPARE(defaultRetryDelay(1), 800ms);
    // An unclassified failure without a response is retried for GET but not for POST. The
    // lower-case get shows that the method is compared without regard to case.
    const HttpTransportError bare(TransportErrorKind::unclassified, std::nullopt);
    // The same kind of error, but with a response: since the server has answered, a GET is not
    // repeated either.
    const HttpTransportError withResponse(TransportErrorKind::unclassified, std::nullopt,
                                          HttpTransportError::Response{200, {}});
    const HttpTransportError timeout(TransportErrorKind::connectionTimeout, std::nullopt);
    QVERIFY(shouldRetry(bare, 0, false, "get"));
    QVERIFY(!shouldRetry(bare, 0, false, "POST"));
    QVERIFY(!shouldRetry(withResponse, 0, false, "GET"));
    QVERIFY(shouldRetry(timeout, 1, false, "POST"));
    // Attempt numbers start at 0, so 2 is the third try and the last one, even for a time-out that
    // was still retried at attempt 1.
    QVERIFY(!shouldRetry(timeout, 2, false, "GET"));
    QVERIFY(!shouldRetry(timeout, 0, true, "GET"));
    // These kinds are final even under the best conditions for a retry: a GET, at its first
    // attempt, with no response.
    for (auto kind : {TransportErrorKind::sendTimeout, TransportErrorKind::badCertificate,
                      TransportErrorKind::cancelled, TransportErrorKind::badResponse})
        QVERIFY(!shouldRetry(HttpTransportError(kind, std::nullopt), 0, false, "GET"));
    // An ApiException inside the error outweighs its kind: it means that the server has answered,
    // so there is no retry although the kind says connectionError.
    const HttpTransportError api(TransportErrorKind::connectionError, std::nullopt, std::nullopt,
                                 ApiException(QStringLiteral("HTTP 500"), 500, std::nullopt, std::nullopt));
    QVERIFY(!shouldRetry(api, 0, false, "GET"));
}

// Rows combine the certificate the server shows, the pin table and the host the client calls. The
// kind column counts just for refused rows; in accepted rows it is a filler.
void TestApiClient::pinsAreCheckedAtTheHandshake_data()
{
    QTest::addColumn<QString>("served"); // leaf, other, rogue
    QTest::addColumn<QString>("pinHost");
    QTest::addColumn<QString>("pin");  // leaf, other, ca
    QTest::addColumn<QString>("host"); // the host the client calls
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<TransportErrorKind>("kind");
    QTest::newRow("right pin") << "leaf"
                               << "localhost"
                               << "leaf"
                               << "localhost" << true << TransportErrorKind::unclassified;
    // The table entry LocalHost must also apply to a call to localhost. If the lookup minded the
    // case, the host would count as unpinned and pass unchecked; this row keeps the spelling from
    // turning the right pin into a refusal.
    QTest::newRow("pin table in upper case") << "leaf"
                                             << "LocalHost"
                                             << "leaf"
                                             << "localhost" << true << TransportErrorKind::unclassified;
    QTest::newRow("wrong pin") << "other"
                               << "localhost"
                               << "leaf"
                               << "localhost" << false << TransportErrorKind::badCertificate;
    // The chain is valid and the CA belongs to it, but a pin is compared with the server's own
    // certificate. Pinning the CA therefore does not let its leaves through.
    QTest::newRow("CA pin does not pin the leaf") << "leaf"
                                                  << "localhost"
                                                  << "ca"
                                                  << "localhost" << false << TransportErrorKind::badCertificate;
    // The table has a pin for localhost that this certificate would fail, but the call goes to
    // 127.0.0.1. Pins apply by host name, so a trusted chain is enough here.
    QTest::newRow("unpinned host") << "other"
                                   << "localhost"
                                   << "leaf"
                                   << "127.0.0.1" << true << TransportErrorKind::unclassified;
    // A matching pin does not make up for a chain that is not trusted. The refusal comes as
    // unclassified and not as badCertificate, which keeps it apart from a pin mismatch.
    QTest::newRow("untrusted chain, matching key") << "rogue"
                                                   << "localhost"
                                                   << "leaf"
                                                   << "localhost" << false << TransportErrorKind::unclassified;
}

// Accepted rows must get their answer. Refused rows must report the right kind and also prove, by
// a byte count on the server, that nothing of the request was sent.
void TestApiClient::pinsAreCheckedAtTheHandshake()
{
    QFETCH(QString, served);
    QFETCH(QString, pinHost);
    QFETCH(QString, pin);
    QFETCH(QString, host);
    QFETCH(bool, accepted);
    QFETCH(TransportErrorKind, kind);
    const TestPki &pki = TestPki::instance();
    ScriptedHttpServer::Options options;
    options.identity = served == QLatin1String("other")   ? pki.otherLeaf
                       : served == QLatin1String("rogue") ? pki.rogueLeaf
                                                          : pki.leaf;
    ScriptedHttpServer server(options);
    server.route(QStringLiteral("/api/v1/x"), ScriptedReply::envelope("1"));
    Harness h;
    h.pins.insert(pinHost, {pin == QLatin1String("ca")      ? pki.trustedCaPin
                            : pin == QLatin1String("other") ? pki.otherLeaf.opensslPin
                                                            : pki.leaf.opensslPin});
    ApiRequest r = request("POST", QStringLiteral("x")); // POST: one try, whatever the failure
    const Outcome out = run(h.client(server, host), r);
    QCOMPARE(bool(out.data), accepted);
    if (accepted) {
        QCOMPARE(server.requests().size(), size_t(1));
        // A second request reuses the connection and is checked again.
        QVERIFY(run(h.client(server, host), request("GET", QStringLiteral("x"))).data);
        return;
    }
    QCOMPARE(out.error->kind(), kind);
    QCOMPARE(mapToFailure(std::make_exception_ptr(*out.error)).kind(), FailureKind::unknown);
    // The key and the device headers never left the machine: not one byte
    // of the request was written. A request of our own, made after the
    // refused one, arrives alone: the server has read nothing else.
    QSslSocket marker;
    // This socket just has to reach the server, whichever certificate the row makes it show, so it
    // skips verification; a refusal here would say nothing about the client under test.
    marker.setPeerVerifyMode(QSslSocket::VerifyNone);
    marker.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
    // The waiting macros run the event loop between checks. The server and this socket both need
    // that loop to finish the handshake, so a plain blocking check would not get anywhere.
    QTRY_VERIFY_WITH_TIMEOUT(marker.isEncrypted(), 10000);
    const QByteArray markerRequest = "GET /marker HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    marker.write(markerRequest);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), size_t(1), 10000);
    QCOMPARE(server.requests().front().path, QStringLiteral("/marker"));
    // The count must equal the 41 bytes of the marker request exactly. A single header byte from
    // the refused client would make it larger, even if it never formed a complete request.
    QCOMPARE(server.bytesReceived(), qint64(markerRequest.size()));
}

// A lone dash means not set, because an empty text is a case of its own for the override. A json:
// prefix stores a value of another type, as a settings file edited by hand might hold.
void TestApiClient::sendsTheHeadersThroughTheProviders_data()
{
    QTest::addColumn<QString>("localeOverride"); // "-" for none, "json:" for a stored non-text
    QTest::addColumn<QString>("systemLocale");
    QTest::addColumn<QString>("stored");  // "-" for none
    QTest::addColumn<QString>("pending"); // "-" for none
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key"); // "-" for no header
    QTest::newRow("override wins") << "de"
                                   << "ru-RU"
                                   << "k1"
                                   << "-"
                                   << "de"
                                   << "k1";
    // Ukrainian is not sent as such: the expected header is ru. The list override row checks the
    // same mapping on its way through the fallback to the system locale.
    QTest::newRow("ukrainian system") << "-"
                                      << "uk-UA"
                                      << "k1"
                                      << "-"
                                      << "ru"
                                      << "k1";
    QTest::newRow("empty override follows system") << ""
                                                   << "fr-FR"
                                                   << "k1"
                                                   << "-"
                                                   << "fr"
                                                   << "k1";
    // A hand-edited settings file: the request still goes out.
    QTest::newRow("number override follows system") << "json:5"
                                                    << "fr-FR"
                                                    << "k1"
                                                    << "-"
                                                    << "fr"
                                                    << "k1";
    QTest::newRow("list override follows system") << "json:[\"de\"]"
                                                  << "uk-UA"
                                                  << "k1"
                                                  << "-"
                                                  << "ru"
                                                  << "k1";
    // An override of blanks counts as none, just like an empty one, so the header comes from the
    // system locale instead of being sent blank.
    QTest::newRow("blank override follows system") << "  "
                                                   << "fr-FR"
                                                   << "k1"
                                                   << "-"
                                                   << "fr"
                                                   << "k1";
    // A key still waiting to be confirmed takes precedence over the stored one. The next row shows
    // that it is also used when nothing is stored.
    QTest::newRow("pending key over stored") << "-"
                                             << "en-US"
                                             << "k1"
                                             << "p1"
                                             << "en"
                                             << "p1";
    QTest::newRow("pending key while signed out") << "-"
                                                  << "en-US"
                                                  << "-"
                                                  << "p1"
                                                  << "en"
                                                  << "p1";
    QTest::newRow("signed out: no key header") << "-"
                                               << "en-US"
                                               << "-"
                                               << "-"
                                               << "en"
                                               << "-";
    // The line break would otherwise end the header and start a new one. With CR and LF removed,
    // the rest stays inside the one value, giving k1X-Evil: 1, and the test also checks that no
    // X-Evil header arrives.
    QTest::newRow("control characters dropped") << "-"
                                                << "en-US"
                                                << "k1\r\nX-Evil: 1"
                                                << "-"
                                                << "en"
                                                << "k1X-Evil: 1";
}

// Runs a request through the real providers, with just the settings, key store, environment and
// transport replaced, and inspects what the server received. The end of the test covers what
// happens to the client when the key or the remote configuration changes.
void TestApiClient::sendsTheHeadersThroughTheProviders()
{
    QFETCH(QString, localeOverride);
    QFETCH(QString, systemLocale);
    QFETCH(QString, stored);
    QFETCH(QString, pending);
    QFETCH(QString, language);
    QFETCH(QString, key);
    const TestPki &pki = TestPki::instance();
    ScriptedHttpServer server;
    server.route(QStringLiteral("/api/v1/public/ping"), ScriptedReply::envelope(R"({"pong":true})"));

    OrderedJson values = fakes::backendSettings(server.authority(QStringLiteral("localhost")), std::nullopt);
    // The prefix is 5 characters long and mid(5) leaves the JSON after it: json:5 stores the
    // number 5, while the text 5 would be stored as a string. A dash leaves the setting out
    // altogether.
    if (localeOverride.startsWith(QLatin1String("json:")))
        values["locale_override"] = OrderedJson::parse(localeOverride.mid(5).toStdString());
    else if (localeOverride != QLatin1String("-"))
        values["locale_override"] = localeOverride.toStdString();
    auto settings = fakes::memorySettings(values);
    auto keys = std::make_shared<AccessKeyStore>(std::make_shared<fakes::MemorySecureStore>(),
                                                 stored == QLatin1String("-") ? std::nullopt
                                                                              : std::optional<QString>(stored));
    if (pending != QLatin1String("-"))
        keys->setPendingKey(pending);
    ClientEnvironment environment;
    environment.deviceId = QStringLiteral("device-123");
    // Chosen to need cleaning: the ü is dropped, not replaced, and the double space becomes one.
    // Together with the system version the header reads Br o PC (Windows 23H2 (build 22631)).
    environment.deviceName = QStringLiteral("Bür o  PC");
    environment.osVersion = QStringLiteral("Windows 23H2 (build 22631)");
    environment.appVersion = QStringLiteral("2.0.1");
    ApiTransportSettings transport;
    transport.ssl = pki.clientSslConfiguration();
    transport.systemLocaleName = [systemLocale]() { return systemLocale; };

    // The overrides are in place before the first read, since reading apiClientProvider builds the
    // client from these values.
    ProviderContainer container(
        {appConfigProvider.overrideWithValue(fakes::backendConfig()), settingsStoreProvider.overrideWithValue(settings),
         accessKeyStoreProvider.overrideWithValue(keys), clientEnvironmentProvider.overrideWithValue(environment),
         apiTransportSettingsProvider.overrideWithValue(transport)});
    const ApiClient api = container.read(apiClientProvider);
    const ApiResponse response = test::runTask(api.get(QStringLiteral("public/ping")));
    QVERIFY(response.data == OrderedJson::parse(R"({"pong":true})"));

    QCOMPARE(server.requests().size(), size_t(1));
    const auto &seen = server.requests().front();
    // The server sees the SHA-256 of the device id in hexadecimal, never the id itself.
    QCOMPARE(seen.header("X-HWID"), QCryptographicHash::hash("device-123", QCryptographicHash::Sha256).toHex());
    QCOMPARE(seen.header("X-Device-Name"), QByteArray("Br o PC (Windows 23H2 (build 22631))"));
    QCOMPARE(seen.header("X-App-Version"), QByteArray("2.0.1"));
    QCOMPARE(seen.header("User-Agent"), QByteArray("Norva Zorudir (v2.0.1/windows)"));
    QCOMPARE(seen.header("Accept-Language"), language.toUtf8());
    // Compares optionals, so the dash row demands that the header is absent; a header that is
    // present but empty would not match.
    QCOMPARE(seen.header("X-Access-Key"),
             key == QLatin1String("-") ? std::nullopt : std::optional<QByteArray>(key.toUtf8()));
    QVERIFY(!seen.header("X-Evil"));
    // Our headers go out in their fixed order.
    QList<QByteArray> ours;
    // Keeps the headers set by the client and skips those the network stack adds by itself, whose
    // presence and place are not under test. Names are matched in lower case here.
    for (const QByteArray &name : seen.headerNames()) {
        if (name.startsWith("x-") || name == "user-agent" || name == "accept-language")
            ours << name;
    }
    QList<QByteArray> expected{"x-hwid", "x-device-name", "x-app-version", "user-agent", "accept-language"};
    // The key is the last of the fixed headers and drops out entirely when there is none, leaving
    // the order of the others as it is.
    if (key != QLatin1String("-"))
        expected << "x-access-key";
    QCOMPARE(ours, expected);
    // The lines go to the backend's category (the router takes them into
    // the app log, redacted); no secret is in them to begin with.
    const QString log = g_log.join(QLatin1Char('\n'));
    QVERIFY(log.contains(QStringLiteral("[HTTP request] GET")));
    QVERIFY(log.contains(QStringLiteral("[HTTP response] GET")));
    // The cleaned device name and the hashed id are searched for in the form they were sent, since
    // that is the form a careless log line would contain.
    for (const QString &secret : {QStringLiteral("k1"), QStringLiteral("p1"), QStringLiteral("Br o PC"),
                                  QString::fromLatin1(*seen.header("X-HWID"))})
        QVERIFY2(!log.contains(secret), qPrintable(secret));

    // A key change needs no rebuild; a new remote configuration rebuilds.
    keys->setPendingKey(QStringLiteral("p2"));
    // An equal client after the key change shows that the key is read per request and not built
    // in. The request that follows then has to carry p2.
    QCOMPARE(container.read(apiClientProvider), api);
    test::runTask(api.get(QStringLiteral("public/ping")));
    QCOMPARE(server.requests().back().header("X-Access-Key"), QByteArray("p2"));
    // Works on a copy of the current state and changes just the address, so the rebuild seen below
    // can be put down to the new host. The host includes the port, because it comes from the
    // server's authority.
    RemoteConfig next = container.read(remoteConfigProvider)->state();
    next.apiHost = server.authority(QStringLiteral("127.0.0.1"));
    next.apiBaseUrl = QStringLiteral("https://%1/api/v1/").arg(next.apiHost);
    container.read(remoteConfigProvider)->setState(next);
    QVERIFY(!(container.read(apiClientProvider) == api));
    QCOMPARE(container.read(apiClientProvider).http()->baseUrl(), next.apiBaseUrl);
}

// Rows for the pure function behind the Accept-Language header. An empty override means that the
// system locale decides; region, script and encoding must not appear in the result.
void TestApiClient::acceptLanguage_data()
{
    QTest::addColumn<QString>("localeOverride");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("expected");
    QTest::newRow("override as stored") << "de"
                                        << "ru-RU"
                                        << "de";
    // This row and the three after it cover outdated language codes that systems still report.
    // Each must be sent as its current code, such as iw as he.
    QTest::newRow("hebrew old code") << ""
                                     << "iw-IL"
                                     << "he";
    QTest::newRow("indonesian old code") << ""
                                         << "in"
                                         << "id";
    QTest::newRow("yiddish old code") << ""
                                      << "ji"
                                      << "yi";
    QTest::newRow("javanese old code") << ""
                                       << "jw"
                                       << "jv";
    QTest::newRow("moldavian") << ""
                               << "mo"
                               << "ro";
    // Kazakh and, in the next row, Armenian are expected as ru, so the result can be a related
    // choice and not merely the first part of the locale name.
    QTest::newRow("kazakh") << ""
                            << "kk-KZ"
                            << "ru";
    QTest::newRow("armenian") << ""
                              << "hy"
                              << "ru";
    QTest::newRow("chinese with script") << ""
                                         << "zh-Hant-TW"
                                         << "zh";
    // The separator here is an underscore, as in POSIX locale names; the language has to be cut
    // off there just as at a hyphen.
    QTest::newRow("portuguese") << ""
                                << "pt_BR"
                                << "pt";
    // The C/POSIX locale names no language: it falls back as a language
    // without a match does, never "c".
    QTest::newRow("C locale") << ""
                              << "C"
                              << "en";
    QTest::newRow("C locale with encoding") << ""
                                            << "C.UTF-8"
                                            << "en";
    QTest::newRow("POSIX locale") << ""
                                  << "POSIX"
                                  << "en";
    QTest::newRow("no locale") << ""
                               << ""
                               << "en";
}

void TestApiClient::acceptLanguage()
{
    QFETCH(QString, localeOverride);
    QFETCH(QString, system);
    QFETCH(QString, expected);
    QCOMPARE(acceptLanguageHeader(localeOverride, system), expected);
}

// Covers two pure helpers: the text of the device name header and the header list as it is written
// to the log.
void TestApiClient::deviceNameAndMasking()
{
    ClientEnvironment env;
    env.deviceName = QStringLiteral("B\u00fcro  PC");
    env.osVersion = QStringLiteral("Windows  (build 1)");
    // Checks the beginning up to the opening bracket, which is enough to show that the ü is gone
    // and the two spaces have become one.
    QVERIFY(deviceNameHeader(env).startsWith(QStringLiteral("Bro PC (")));
    // None of these characters can be sent, and with an empty system version nothing is left but
    // the brackets. The header is still well formed and not empty.
    env.deviceName = QStringLiteral("\u4e2d\u6587");
    env.osVersion = QString();
    QCOMPARE(deviceNameHeader(env), QStringLiteral("()"));
    // The names are spelled in mixed case on purpose: masking must find them regardless of case,
    // keep their spelling in the output and leave harmless headers such as User-Agent readable.
    const HeaderList headers{{"x-ACCESS-key", "k"}, {"X-Hwid", "h"}, {"X-DEVICE-NAME", "d"}, {"User-Agent", "ua"}};
    QCOMPARE(
        maskedHeaderText(headers),
        QStringLiteral("{x-ACCESS-key: ⟨redacted⟩, X-Hwid: ⟨redacted⟩, X-DEVICE-NAME: ⟨redacted⟩, User-Agent: ua}"));
}

// Plants three different secrets, one in the request body, one in the response body and one in the
// key header, and then searches the whole log for each of them.
void TestApiClient::sensitiveCallsLogBodiesBySizeOnly()
{
    ScriptedHttpServer server;
    server.route(QStringLiteral("/api/v1/public/auth/tg/complete"),
                 ScriptedReply::envelope(R"({"status":"confirmed","issued_key":"issued-secret-key"})"));
    Harness h;
    ApiRequest r = request("POST", QStringLiteral("public/auth/tg/complete"));
    // Replaces the default body that request() put in, so that the request holds a text which can
    // be searched for in the log.
    r.body = OrderedJson{{"login_session_id", "session-secret"}};
    r.sensitive = true;
    QVERIFY(run(h.client(server), r).data);
    const QString log = g_log.join(QLatin1Char('\n'));
    // Proves that the exchange was logged at all; without this check the searches below would also
    // pass on an empty log.
    QVERIFY(log.contains(QStringLiteral("[HTTP response] POST https://localhost:")));
    QVERIFY(!log.contains(QStringLiteral("issued-secret-key")));
    QVERIFY(!log.contains(QStringLiteral("session-secret")));
    QVERIFY(!log.contains(QStringLiteral("secret-access-key-1")));
}

// The second server is on the same host but another port, which makes it a different origin. It
// has a working landing route, so a redirect followed by mistake would succeed and show up in its
// request list.
void TestApiClient::redirectsStayWithinTheOrigin()
{
    ScriptedHttpServer server;
    ScriptedHttpServer elsewhere;
    ScriptedReply same = ScriptedReply::text("", 302);
    // A relative address stays on the server that sent it, so this redirect is followed and the
    // key goes along to the landing page.
    same.headers = {{"Location", "/api/v1/landing"}};
    ScriptedReply away = ScriptedReply::text("", 302);
    away.headers = {
        {"Location", elsewhere.url(QStringLiteral("/api/v1/landing"), QStringLiteral("localhost")).toUtf8()}};
    server.route(QStringLiteral("/api/v1/same"), same);
    server.route(QStringLiteral("/api/v1/away"), away);
    server.route(QStringLiteral("/api/v1/landing"), ScriptedReply::envelope("\"landed\""));
    elsewhere.route(QStringLiteral("/api/v1/landing"), ScriptedReply::envelope("\"landed\""));
    Harness h;

    const Outcome followed = run(h.client(server), request("GET", QStringLiteral("same")));
    QCOMPARE(followed.data, std::optional<std::string>("\"landed\""));
    QCOMPARE(server.requests().back().header("X-Access-Key"), QByteArray("secret-access-key-1"));

    const Outcome refused = run(h.client(server), request("GET", QStringLiteral("away")));
    QVERIFY(refused.error);
    QCOMPARE(mapToFailure(std::make_exception_ptr(*refused.error)).kind(), FailureKind::unknown);
    // The decisive check: the other origin was not contacted with a request, so neither the key
    // nor the device headers reached it.
    QCOMPARE(elsewhere.requests().size(), size_t(0));
}

// Uses one client for a single request whose first try stalls. The stalled reply comes from the
// queue, and the standing route answers the retry.
void TestApiClient::aRetryEvaluatesTheHeadersAgain()
{
    ScriptedHttpServer server;
    ScriptedReply stall;
    stall.stall = true;
    server.enqueue(QStringLiteral("/api/v1/x"), stall);
    server.route(QStringLiteral("/api/v1/x"), ScriptedReply::envelope("1"));
    Harness h;
    // Ends the stalled first try after half a second instead of 3 s.
    h.settings.receiveTimeout = 500ms;
    auto client = h.client(server);
    // The key changes while the first try waits (the server has read it and
    // does not answer): the retry sends the new one.
    QObject::connect(&server, &ScriptedHttpServer::requestReceived, &server,
                     [&h]() { h.key = QStringLiteral("key-after-sign-in"); });
    QVERIFY(run(client, request("GET", QStringLiteral("x"))).data);
    QCOMPARE(server.requests().size(), size_t(2));
    // The server recorded the first request before the key was changed, so the old key must be in
    // it. Seeing both keys in order shows that the headers were built twice.
    QCOMPARE(server.requests()[0].header("X-Access-Key"), QByteArray("secret-access-key-1"));
    QCOMPARE(server.requests()[1].header("X-Access-Key"), QByteArray("key-after-sign-in"));
}

void TestApiClient::aRetryAfterAConnectTimeoutUsesANewConnection()
{
    // The first handshake stalls (a network that swallows a connection); the
    // next connection answers.
    ScriptedHttpServer::Options options;
    // Holds up one handshake and lets later ones through, unlike stallHandshake, which the retry
    // test uses to make each of the three tries fail.
    options.stallFirstHandshakes = 1;
    ScriptedHttpServer server(options);
    server.route(QStringLiteral("/api/v1/x"), ScriptedReply::envelope("\"fine\""));
    Harness h;
    h.settings.connectTimeout = 500ms;
    std::vector<std::chrono::milliseconds> waits;
    // Uses the real pause in place of the Harness's 1 ms, so the old connection has as much time
    // to linger as it would have in use. The Harness's own list of pauses stays empty here.
    h.settings.retryDelay = [&waits](int attempt) {
        waits.push_back(defaultRetryDelay(attempt));
        return waits.back();
    };
    const Outcome out = run(h.client(server), request("GET", QStringLiteral("x")));
    QVERIFY2(out.data, out.error ? qPrintable(out.error->message().value_or(QString())) : "");
    QCOMPARE(*out.data, std::string("\"fine\""));
    QCOMPARE(waits, std::vector<std::chrono::milliseconds>{300ms});
    // Two connections but one finished handshake: the retry did not queue behind the stalled
    // connection, and the request was written once, on the new one.
    QCOMPARE(server.connectionCount(), 2);
    QCOMPARE(server.handshakeCount(), 1);
    QCOMPARE(server.requests().size(), size_t(1));
}

// The rows vary the method, the encryption and whether the connection is new, since a kept-alive
// connection has no connect phase that could tell the client when to stop its connect limit.
void TestApiClient::aSlowAnswerWithinTheReceiveLimitArrivesOnce_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("reused"); // a request on the same client has used the connection before
    QTest::newRow("GET, kept-alive https connection") << QByteArray("GET") << true << true;
    QTest::newRow("POST, kept-alive https connection") << QByteArray("POST") << true << true;
    QTest::newRow("GET, new plain http connection") << QByteArray("GET") << false << false;
    QTest::newRow("POST, kept-alive plain http connection") << QByteArray("POST") << false << true;
}

// The connect limit covers the way to a ready connection only: an answer
// that takes longer than it, but not longer than the receive limit, is
// waited for, taken, and the request is not sent again.
void TestApiClient::aSlowAnswerWithinTheReceiveLimitArrivesOnce()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, https);
    QFETCH(bool, reused);
    ScriptedHttpServer::Options options;
    options.mode = https ? ScriptedHttpServer::Mode::https : ScriptedHttpServer::Mode::http;
    ScriptedHttpServer server(options);
    server.route(QStringLiteral("/api/v1/first"), ScriptedReply::envelope("\"first\""));
    // The limits in the ratio of the real ones (connect 5 s, receive 10 s)
    // and an answer after 7 s in that scale.
    ScriptedReply slow = ScriptedReply::envelope("\"slow\"");
    // The scale is 0.4: 5 s becomes 2000 ms, 10 s becomes 4000 ms and 7 s becomes 2800 ms. The
    // answer thus comes 800 ms after the connect limit and 1200 ms before the receive limit.
    slow.delay = 2800ms;
    server.route(QStringLiteral("/api/v1/slow"), slow);
    Harness h;
    h.scheme = https ? QStringLiteral("https") : QStringLiteral("http");
    h.settings.connectTimeout = 2000ms;
    h.settings.receiveTimeout = 4000ms;
    // Kept for both requests, because the connection to be reused belongs to this client.
    auto client = h.client(server);
    if (reused)
        QVERIFY(run(client, request("GET", QStringLiteral("first"))).data);

    const Outcome out = run(client, request(method, QStringLiteral("slow")));
    QVERIFY2(out.data, out.error ? qPrintable(out.error->message().value_or(QString())) : "");
    QCOMPARE(*out.data, std::string("\"slow\""));
    // Counts requests to the slow route alone; in the reused rows the server's list also holds the
    // earlier request to the first route.
    const auto slowRequests = std::count_if(
        server.requests().begin(), server.requests().end(),
        [](const fakes::RecordedRequest &r) { return r.path.endsWith(QStringLiteral("/slow")); });
    QCOMPARE(int(slowRequests), 1);
    QVERIFY(h.retryPauses.empty());
    // In the reused rows this proves that the second request really went over the first
    // connection; in the others, that no second connection was opened while waiting.
    QCOMPARE(server.connectionCount(), 1);
}

void TestApiClient::aBusyEventLoopDoesNotTimeARequestOut_data()
{
    QTest::addColumn<bool>("fromTheRequestOn");
    QTest::newRow("busy from the request on") << true;
    QTest::newRow("busy while the answer comes in") << false;
}

// The event loop is busy (a window loading) past the limits, from the
// moment the request is made or while its answer comes in: when the loop is
// free again, the request is answered once, not timed out and sent again.
void TestApiClient::aBusyEventLoopDoesNotTimeARequestOut()
{
    QFETCH(bool, fromTheRequestOn);
    // The server answers on a thread of its own, so it answers while this
    // thread is blocked.
    std::atomic<int> answered{0};
    test::PeerThread peerThread;
    // The server is created on the peer thread so that its sockets belong to that thread's event
    // loop and are served while this thread spins.
    ScriptedHttpServer *server = peerThread.make([&answered]() {
        auto *made = new ScriptedHttpServer();
        made->route(QStringLiteral("/api/v1/x"), [&answered](const fakes::RecordedRequest &) {
            ++answered;
            return ScriptedReply::envelope("\"fine\"");
        });
        return made;
    });
    const quint16 port = server->port();

    Harness h;
    h.settings.connectTimeout = 1000ms;
    h.settings.receiveTimeout = 1000ms;
    auto client = h.client(port, QStringLiteral("localhost"));
    QVERIFY(run(client, request("GET", QStringLiteral("x"))).data); // the connection is kept alive
    QCOMPARE(answered.load(), 1);
    // The route is changed on the server's own thread, not from here, because that thread may be
    // using it. The reply is captured by value, as the handler lives on after this block has
    // ended.
    peerThread.run([&]() {
        ScriptedReply later = ScriptedReply::envelope("\"fine\"");
        later.delay = 300ms; // well within the limit
        server->route(QStringLiteral("/api/v1/x"), [&answered, later](const fakes::RecordedRequest &) {
            ++answered;
            return later;
        });
    });

    // Empty until the request has ended. The coroutine collects its result in a local value and
    // stores it here in one step, so has_value() means finished.
    std::optional<Outcome> out;
    spawnDetached(QStringLiteral("request"), [&out, client]() -> QCoro::Task<> {
        Outcome result;
        try {
            result.data = (co_await client->send(request("GET", QStringLiteral("x")))).data.dump();
        } catch (const HttpTransportError &e) {
            result.error = e;
        }
        out = result;
    });
    // In the second mode the block starts once the server has taken the request and its 300 ms
    // delay is running. In the first mode there is no wait, and the loop is blocked right after
    // the request is started.
    if (!fromTheRequestOn)
        QTRY_COMPARE_WITH_TIMEOUT(answered.load(), 2, 20000);
    // Busy until the limits are long past.
    QElapsedTimer busy;
    // Spins for 2500 ms without handling events, two and a half times both limits. When the loop
    // runs again, the expired timers and the waiting answer are due together, and the answer has
    // to win.
    busy.start();
    while (busy.elapsed() < 2500)
        QThread::yieldCurrentThread();
    QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 20000);
    QVERIFY2(out->data, out->error ? qPrintable(out->error->message().value_or(QString())) : "");
    // One request from the warm-up and one from the test. A repeat would make it 3, even if the
    // caller had received a good answer.
    QCOMPARE(answered.load(), 2);
    QVERIFY(h.retryPauses.empty());
}

// Covers a connection lost after the request was sent, both with the whole request read and with
// just its head read.
void TestApiClient::aRequestReachesTheServerAtMostThreeTimes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("bodyBytes"); // of the POST body's filler
    QTest::addColumn<bool>("dropAfterHead");
    // The server reads the request and closes the connection without an
    // answer; the network stack must not send it again on its own.
    QTest::newRow("GET, dropped after the request") << QByteArray("GET") << 0 << false;
    QTest::newRow("POST, dropped after the request") << QByteArray("POST") << 0 << false;
    // A large body is still being written when the server drops the connection.
    QTest::newRow("GET, dropped after the head") << QByteArray("GET") << 0 << true;
    // 4 MiB, or 4194304 bytes, is too much to be handed over in one go, so the drop comes in the
    // middle of the write.
    QTest::newRow("POST, dropped after the head") << QByteArray("POST") << 4 * 1024 * 1024 << true;
}

void TestApiClient::aRequestReachesTheServerAtMostThreeTimes()
{
    QFETCH(QByteArray, method);
    QFETCH(int, bodyBytes);
    QFETCH(bool, dropAfterHead);
    ScriptedHttpServer::Options options;
    options.dropAfterHead = dropAfterHead;
    ScriptedHttpServer server(options);
    ScriptedReply close;
    close.closeWithoutReply = true;
    server.route(QStringLiteral("/api/v1/x"), close);
    Harness h;
    ApiRequest r = request(method, QStringLiteral("x"));
    // Replaces the small default body of the POST with the filler; zero leaves the request as
    // request() made it.
    if (bodyBytes > 0)
        r.body = OrderedJson{{"filler", std::string(size_t(bodyBytes), 'a')}};
    const Outcome out = run(h.client(server), r);
    QVERIFY(out.error);
    // The exact number is left open, as a dropped connection may be reported in ways that are
    // retried or not. What counts is the upper limit of three and that the server's count equals
    // the client's logged tries.
    const int tries = int(server.requests().size());
    QVERIFY2(tries >= 1 && tries <= 3, qPrintable(QString::number(tries)));
    // Every time the request reached the server it was a try of our own,
    // with its own log line.
    QCOMPARE(g_log.filter(QStringLiteral("[HTTP request]")).size(), tries);
}
// A request made from a container's API client waits on its own reply or
// on its own retry timer, with its time-outs pending: when the container
// goes, it ends at once with TaskCancelled and lets go of the client, rather
// than stay suspended with nothing left to wake it.
void TestApiClient::requestsEndWithTheirContainer_data()
{
    QTest::addColumn<QString>("waitingFor");
    QTest::newRow("the handshake") << QStringLiteral("handshake");
    QTest::newRow("the reply") << QStringLiteral("reply");
    QTest::newRow("the retry pause") << QStringLiteral("retry");
}

// Brings the request to the chosen point, destroys the container and checks that the request ends
// as cancelled, that the client is freed and that nothing more was sent.
void TestApiClient::requestsEndWithTheirContainer()
{
    QFETCH(QString, waitingFor);
    ScriptedHttpServer::Options options;
    options.stallHandshake = waitingFor == QLatin1String("handshake");
    ScriptedHttpServer server(options);
    // At most one of the flags is set: a stalled reply keeps the request waiting, and a close
    // without a reply sends the client into its retry pause. For the handshake row neither
    // matters, as no request gets that far.
    ScriptedReply reply;
    reply.stall = waitingFor == QLatin1String("reply");
    reply.closeWithoutReply = waitingFor == QLatin1String("retry");
    server.route(QStringLiteral("/api/v1/public/ping"), reply);
    const OrderedJson values = fakes::backendSettings(server.authority(QStringLiteral("localhost")), std::nullopt);
    ApiTransportSettings transport = fakes::backendTransport();
    // Pending, not due, when the container goes.
    transport.connectTimeout = std::chrono::hours(1);
    transport.receiveTimeout = std::chrono::hours(1);
    // Shared with the callback, which sets it when the client asks for a pause. That is the one
    // sign from outside that the request now waits on its retry timer, which an hour's delay keeps
    // from firing.
    auto pausing = std::make_shared<bool>(false);
    transport.retryDelay = [pausing](int) {
        *pausing = true;
        return std::chrono::milliseconds(std::chrono::hours(1));
    };
    // The vector type is spelled out because make_unique cannot deduce a type from a bare braced
    // list.
    auto container = std::make_unique<ProviderContainer>(
        std::vector<Override>{appConfigProvider.overrideWithValue(fakes::backendConfig()),
                              settingsStoreProvider.overrideWithValue(fakes::memorySettings(values)),
                              accessKeyStoreProvider.overrideWithValue(std::make_shared<AccessKeyStore>(
                                  std::make_shared<fakes::MemorySecureStore>(), std::nullopt)),
                              clientEnvironmentProvider.overrideWithValue(ClientEnvironment()),
                              apiTransportSettingsProvider.overrideWithValue(transport)});
    // Watches the client without keeping it alive, so it can show at the end that the last owner
    // has let go.
    std::weak_ptr<ApiHttpClient> client;
    // The lambda is called at once so that its local client handle is gone when it returns. What
    // keeps the client alive after that is the container and the request itself, not the test.
    QCoro::Task<ApiResponse> request = [&]() {
        const ApiClient api = container->read(apiClientProvider);
        client = api.http();
        return api.get(QStringLiteral("public/ping"));
    }();
    // Shared with the request's frame, which may outlive a failed check.
    auto outcome = std::make_shared<std::optional<QString>>();
    // The task can be moved but not copied, so it is moved into the lambda, and mutable allows it
    // to be moved out again for the await. The catch for TaskCancelled comes before the general
    // one to tell cancellation from other errors.
    spawnDetached(QStringLiteral("request"), [outcome, request = std::move(request)]() mutable -> QCoro::Task<> {
        try {
            co_await std::move(request);
            *outcome = QStringLiteral("answered");
        } catch (const TaskCancelled &) {
            *outcome = QStringLiteral("cancelled");
        } catch (const std::exception &error) {
            *outcome = QString::fromUtf8(error.what());
        }
    });
    // Waits until the request has really reached the chosen point; destroying the container
    // earlier would test a different moment than the row names.
    if (waitingFor == QLatin1String("handshake"))
        QTRY_COMPARE(server.connectionCount(), 1);
    else if (waitingFor == QLatin1String("reply"))
        QTRY_COMPARE(int(server.requests().size()), 1);
    else
        QTRY_VERIFY(*pausing);
    // The request must still be open here, otherwise a later result would say nothing about the
    // effect of the reset.
    QVERIFY(!*outcome);
    container.reset();
    QTRY_VERIFY(outcome->has_value());
    QCOMPARE(**outcome, QStringLiteral("cancelled"));
    // Checked with a wait, since the last references may be released only after further turns of
    // the event loop. A client that stays alive here is still held by something.
    QTRY_VERIFY(client.expired());
    // With the handshake held up no request was written, so 0; in the other rows the one from the
    // start remains the last, which shows that the cancellation did not lead to a retry.
    QCOMPARE(int(server.requests().size()), waitingFor == QLatin1String("handshake") ? 0 : 1);
}
#endif

NORVA_TEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
