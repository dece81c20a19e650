// Endpoint actualization against fake relays and heartbeat hosts on loopback:
// relay order, decoding of plain and image relays (images written by an
// independent encoder), host choice, the cache and its freshness, joined
// refreshes, the start-up task and the refresh after a reconnect.

#include "backend/endpoint_actualizer.h"
#include "backend/relay_image.h"
#include "core/app_logger.h"
#include "core/redactor.h"
#include "core/settings_store.h"
#include "fakes/fake_connectivity.h"
#include "fakes/memory_preferences.h"
#include "fakes/relay_png.h"
#include "fakes/scripted_http_server.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace norva;
using namespace std::chrono_literals;
using fakes::FakeConnectivity;
using fakes::ScriptedHttpServer;
using fakes::ScriptedReply;
using fakes::TestPki;

namespace {

// A build-time relay over plain http (a local test relay, say).
constexpr const char *kBuiltInHttp = "http://127.0.0.1:8080/relay.json";

// Rig starts its clock here, and the freshness rows count their stamps back from it, so no result
// depends on the machine's own time.
constexpr qint64 kNow = 1'800'000'000'000; // a fixed "now" for every refresh
constexpr qint64 kHour = 3'600'000;
// buildRelaySources() puts this path behind each candidate host. A scripted server that routes it,
// and whose authority is cached as an API host, therefore acts as an image relay without any relay
// being configured.
const QString kImagePath = QStringLiteral("/api/v1/public/storage/ihatebees.png");

// Limits for the loopback servers. They are short so that a stalled reply ends well inside the 20
// s that the tests give runTask().
ProbeSettings probes()
{
    ProbeSettings settings;
    // The scripted servers are reached over https, so the client side needs the TLS set-up that
    // belongs to the test certificates.
    settings.ssl = TestPki::instance().clientSslConfiguration();
    settings.headerTimeout = 3s;
    settings.drainLimit = 300ms;
    settings.idleTimeout = 2s;
    settings.bodyTimeLimit = 5s;
    return settings;
}

AppConfig actualizationConfig()
{
    AppConfig config;
    config.apiBaseUrl = QStringLiteral("https://api.default.example/api/v1/");
    config.ipCheckUrl = QStringLiteral("https://ip.default.example");
    config.certificatePins = {QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")};
    return config;
}

// Parses a text and writes it out again, so both sides of a comparison go through the same writer
// and spacing in the source text does not matter. A text that does not parse becomes "-", the same
// mark that a missing document gets.
QString canonical(const QString &documentJson)
{
    const auto doc = parseDocument(documentJson);
    return doc ? QString::fromStdString(doc->toJson().dump()) : QStringLiteral("-");
}

// Counterpart for a document that is already parsed. It must use the same toJson().dump() as the
// overload above, or equal documents would compare as different.
QString canonical(const std::optional<RemoteConfigDocument> &doc)
{
    return doc ? QString::fromStdString(doc->toJson().dump()) : QStringLiteral("-");
}

// A document naming the given API hosts.
QByteArray documentNaming(const QStringList &hosts, const QString &email = QStringLiteral("ops@example.org"))
{
    OrderedJson doc = {{"email", email.toStdString()},
                       {"site_link", "https://site.example"},
                       {"domains", OrderedJson::array()}};
    // Each host gets a pin derived from its own name: "localhost:4001" yields
    // {"actual":"localhost:4001","catnip":"PIN-localhost:4001"}. refresh() looks for that text to
    // see that a pin came from the right entry.
    for (const QString &host : hosts)
        doc["domains"].push_back({{"actual", host.toStdString()}, {"catnip", "PIN-" + host.toStdString()}});
    return QByteArray::fromStdString(doc.dump());
}

// Preferences that remember which keys each save held, in order.
class RecordingPreferences : public PreferencesBackend {
public:
    QCoro::Task<OrderedJson> loadAll() override { co_return OrderedJson(values); }
    QCoro::Task<> saveAll(OrderedJson next) override
    {
        // Throws before anything is recorded, so a failed save leaves both `saves` and `values` as
        // they were. Inside a coroutine the exception is kept in the task and reaches whoever
        // awaits it.
        if (failSaves)
            throw std::runtime_error("disk full");
        // A save is noted as its key names, sorted and joined by commas, so the expected strings
        // do not depend on insertion order. The names must be read before `next` is moved from
        // below.
        QStringList keys;
        for (const auto &[key, value] : next.items())
            keys.append(QString::fromStdString(key));
        keys.sort();
        saves.append(keys.join(QLatin1Char(',')));
        values = std::move(next);
        // This is what makes the function a coroutine, as nothing else in it awaits or returns.
        // Without it the throw above would leave the call directly instead of travelling in the
        // task.
        co_return;
    }
    OrderedJson values = OrderedJson::object();
    QStringList saves;
    bool failSaves = false;
};

// Counts exact path matches over everything the server has received so far. The number is
// cumulative, so tests with several refreshes expect running totals.
int requestsTo(const ScriptedHttpServer &server, const QString &path)
{
    int count = 0;
    for (const auto &request : server.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

// A client set-up over the scripted servers: one store, one container.
struct Rig {
    // Shared with the settings store, so a test can read the recorded saves or switch on failSaves
    // while the client is using it.
    std::shared_ptr<RecordingPreferences> preferences = std::make_shared<RecordingPreferences>();
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    // Declared after the objects it is given, so it is destroyed before this struct lets go of
    // them. It is a pointer so that a test can end the client early and keep the rest of the rig.
    std::unique_ptr<ProviderContainer> container;
    // Read again at each clock call, so a test moves time forward by assigning to it.
    qint64 now = kNow;

    explicit Rig(OrderedJson values = OrderedJson::object(), std::vector<RelaySource> builtIn = {})
    {
        // The backend and the store start from the same values. The copy has to come first,
        // because the next line moves `values` away.
        preferences->values = values;
        settings = std::make_shared<SettingsStore>(preferences, std::move(values));
        ActualizationSettings actualization;
        actualization.probes = probes();
        actualization.builtInSources = std::move(builtIn);
        // Captures the rig's address, so a Rig must stay where it was built for as long as its
        // container lives.
        actualization.nowMs = [this]() { return now; };
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            appConfigProvider.overrideWithValue(actualizationConfig()),
            settingsStoreProvider.overrideWithValue(settings),
            actualizationSettingsProvider.overrideWithValue(actualization),
            connectivityChangesProvider.overrideWithValue(connectivity),
        });
    }
    // Tests call this repeatedly and expect the instance whose refresh is under way: startupTask()
    // starts one through the container and then asks for isRunning() here.
    std::shared_ptr<EndpointActualizer> actualizer() { return container->read(endpointActualizerProvider); }
    RemoteConfig config() { return container->read(remoteConfigProvider)->state(); }
};

// Preferences as an earlier run would have left them, with a list of API hosts. The list is stored
// as JSON text inside a string, not as a JSON array: one host h gives the string ["h"].
OrderedJson cachedHosts(const QStringList &hosts)
{
    OrderedJson list = OrderedJson::array();
    for (const QString &host : hosts)
        list.push_back(host.toStdString());
    return {{"actualization_domains", list.dump()}};
}

} // namespace

// Qt Test runs initTestCase() before the other slots, so the fixture files exist by then. A slot
// ending in _data fills the table for the test of the same name, which then runs once per row and
// reads its columns with QFETCH.
class TestActualization : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void relaySourcesInOrderWithoutDuplicates_data();
    void relaySourcesInOrderWithoutDuplicates();
    void keyBitsMostSignificantFirst();
    void imagePayload_data();
    void imagePayload();
    void relayDecodingAndSkipping_data();
    void relayDecodingAndSkipping();
    void bareHosts_data();
    void bareHosts();
    void hostSelection_data();
    void hostSelection();
    void refresh_data();
    void refresh();
    void freshness_data();
    void freshness();
    void concurrentCallersShareOneRefresh();
    void startupTask_data();
    void startupTask();
    void offlineThenOnlineRefreshesOnce();

private:
    QByteArray fixture(const QString &name) const;
    // Removes its directory when the test object is destroyed.
    QTemporaryDir m_fixtures;
};

// moc cannot read raw string literals: it skips the bodies.
#ifndef Q_MOC_RUN
void TestActualization::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so they do not each fail on a missing
    // file.
    QVERIFY(m_fixtures.isValid());
    fakes::writeRelayFixtures(m_fixtures.path());
}

// Throws when the file cannot be opened. Returning empty bytes instead could pass for a refused
// image in the rows that expect no payload. QVERIFY cannot be used here, since it returns without
// a value.
QByteArray TestActualization::fixture(const QString &name) const
{
    QFile file(m_fixtures.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return file.readAll();
}

void TestActualization::relaySourcesInOrderWithoutDuplicates_data()
{
    QTest::addColumn<QString>("cachedRelays"); // JSON list or "-" for no cached document
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QStringList>("expected"); // "type url"
    QTest::addColumn<int>("skipped");          // document relays refused, each with a log line
    const QString a = QStringLiteral("image https://a.example/api/v1/public/storage/ihatebees.png");
    const QString b = QStringLiteral("image https://b.example:8443/api/v1/public/storage/ihatebees.png");
    const QString builtInHttp = QStringLiteral("plain ") + QLatin1String(kBuiltInHttp);
    // Shows the basic order: candidate hosts first, then the build's own relays. The built-in
    // entry with an empty URL is absent from the result.
    QTest::newRow("no cache") << "-" << QStringList{"a.example"}
                              << QStringList{a, "image https://builtin.example/1.png",
                                             "image https://builtin.example/2.png", builtInHttp}
                              << 0;
    // Repeats are recognised by URL alone, whatever the type. The document's "plain" entry for
    // a.example is dropped because the candidate already gave that URL as "image". The document's
    // "png" entry for 2.png comes before the built-in one, so it stays with its own type and 2.png
    // ends up ahead of 1.png.
    QTest::newRow("cached relays, repeats and empties dropped, first wins")
        << R"([{"type":"plain","url":"https://r.example/doc.json"},{"type":"plain","url":""},
              {"type":"plain","url":"https://a.example/api/v1/public/storage/ihatebees.png"},
              {"type":"png","url":"https://builtin.example/2.png"},{"type":"plain","url":"https://r.example/doc.json"}])"
        << QStringList{"a.example", "b.example:8443", "a.example"}
        << QStringList{a,
                       b,
                       "plain https://r.example/doc.json",
                       "png https://builtin.example/2.png",
                       "image https://builtin.example/1.png",
                       builtInHttp}
        << 0;
    // Anyone on the path of a plain-text relay could answer with a document
    // that picks the API host and its pin: a document's relays are https only.
    QTest::newRow("document relays other than https skipped")
        << R"([{"type":"plain","url":"http://r.example/doc.json"},{"type":"image","url":"HTTP://r.example/i.png"},
              {"type":"plain","url":"ftp://r.example/doc.json"},{"type":"plain","url":"r.example/doc.json"},
              {"type":"plain","url":"//r.example/doc.json"},{"type":"plain","url":"https:doc.json"},
              {"type":"plain","url":"HTTPS://r.example/doc.json"}])"
        << QStringList{"a.example"}
        << QStringList{a, "plain HTTPS://r.example/doc.json", "image https://builtin.example/1.png",
                       "image https://builtin.example/2.png", builtInHttp}
        << 6;
    // The build's own relay list is used as configured, plain http included.
    QTest::newRow("built-in relays as configured")
        << "-" << QStringList{}
        << QStringList{"image https://builtin.example/1.png", "image https://builtin.example/2.png", builtInHttp} << 0;
}

void TestActualization::relaySourcesInOrderWithoutDuplicates()
{
    QFETCH(QString, cachedRelays);
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, expected);
    QFETCH(int, skipped);
    std::optional<RemoteConfigDocument> cached;
    // The list is wrapped into a document that has relays and nothing else, which parseDocument()
    // accepts. With "-" the optional stays empty, as when nothing is cached.
    if (cachedRelays != QLatin1String("-"))
        cached = parseDocument(QStringLiteral("{\"relays\":") + cachedRelays + QLatin1Char('}'));
    const std::vector<RelaySource> builtIn{{"image", "https://builtin.example/1.png"},
                                           {"image", "https://builtin.example/2.png"},
                                           {"image", ""},
                                           {"plain", kBuiltInHttp}};
    // Qt Test fails a row if an announced message does not arrive, so each refused relay must log
    // its warning. In the row with 6 these are the http, HTTP and ftp URLs, the one without a
    // scheme, the one starting with "//" and the https one without a host. The upper-case HTTPS
    // URL passes with its spelling kept.
    for (int i = 0; i < skipped; ++i)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Skipping a relay of the remote configuration")));
    QStringList got;
    for (const RelaySource &source : buildRelaySources(cached, candidates, builtIn))
        got.append(source.type + QLatin1Char(' ') + source.url);
    QCOMPARE(got, expected);
}

void TestActualization::keyBitsMostSignificantFirst()
{
    // 0x80 is 1000 0000 and 0x05 is 0000 0101, so the high bit of each byte comes first and the
    // bytes keep their order. Reading from the low end would give 0000 0001 1010 0000 instead.
    const std::vector<std::uint8_t> bits = bytesToBits(QByteArray("\x80\x05", 2));
    QCOMPARE(bits, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}));
    // 32 key bytes at 8 bits each make 256 entries.
    QCOMPARE(bytesToBits(QByteArray(reinterpret_cast<const char *>(relayImageKey().data()), 32)).size(),
             std::size_t(256));
}

void TestActualization::imagePayload_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected"); // "-" for no payload
    // The text has a letter outside ASCII, so a decoder that takes bytes for Latin-1 characters
    // fails. The payload is compared as text, so it must come back exactly as it was written, key
    // order included.
    const QString doc = QString::fromUtf8(
        R"({"contact_us":"Zoë","site_link":"https://a.example","domains":[{"actual":"h1.example","catnip":null}]})");
    // Eight relays of 61 characters with their separators, start and end come to 535 bytes, far
    // more than the 32 bytes of the key.
    QString longDoc = QStringLiteral("{\"relays\":[");
    for (int i = 0; i < 8; ++i)
        longDoc += QStringLiteral("%1{\"type\":\"image\",\"url\":\"https://relay%2.example/ihatebees.png\"}")
                       .arg(i ? QStringLiteral(",") : QString())
                       .arg(i);
    longDoc += QStringLiteral("],\"email\":\"long@example.org\"}");
    QTest::newRow("rgb") << "rgb.png" << doc;
    QTest::newRow("odd width") << "odd_width.png" << doc;
    QTest::newRow("rgba: alpha dropped, even where it is 0") << "rgba.png" << doc;
    QTest::newRow("16-bit channels") << "rgb16.png" << doc;
    QTest::newRow("palette") << "indexed.png"
                             << "{\"email\":\"p@x.example\"}";
    QTest::newRow("payload longer than the key") << "long_payload.png" << longDoc;
    // From here to the truncated PNG the rows hold images without a usable payload. Each must give
    // an empty optional, not a shortened text or an exception.
    QTest::newRow("announced length beyond the image") << "length_too_large.png"
                                                       << "-";
    // The largest length that 32 bits can hold. Adding just 1 to it in 32 bits wraps round to 0,
    // so a bounds check done in too narrow a type would let this image through.
    QTest::newRow("announced length 2^32-1") << "length_max.png"
                                             << "-";
    QTest::newRow("zero length") << "zero_length.png"
                                 << "-";
    QTest::newRow("invalid UTF-8") << "invalid_utf8.png"
                                   << "-";
    QTest::newRow("fewer than 32 carrier bytes") << "tiny.png"
                                                 << "-";
    QTest::newRow("not a PNG") << "not_png.bin"
                               << "-";
    QTest::newRow("truncated PNG") << "truncated.png"
                                   << "-";
    // This row and the next enclose the limit: an image exactly at the cap is still decoded, and
    // one above it is refused.
    QTest::newRow("large palette image at the pixel cap") << "palette_at_cap.png" << doc;
    QTest::newRow("palette image above the pixel cap, refused unread") << "palette_above_cap.png"
                                                                       << "-";
}

void TestActualization::imagePayload()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    // An empty optional becomes "-", a text that none of the payloads uses, so a refusal cannot be
    // mistaken for a decoded text.
    const std::optional<QString> got = extractImagePayload(fixture(file));
    QCOMPARE(got.value_or(QStringLiteral("-")), expected);
}

void TestActualization::relayDecodingAndSkipping_data()
{
    // The first relay is scripted per row; the second always serves `good`.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("scenario");
    // True when the first relay's document must be returned. It also decides whether the second
    // relay may be asked at all.
    QTest::addColumn<bool>("firstWins");
    QTest::newRow("plain document") << "plain"
                                    << "plain-ok" << true;
    QTest::newRow("plain with invalid UTF-8 still reads") << "plain"
                                                          << "plain-bad-utf8" << true;
    QTest::newRow("image document") << "image"
                                    << "image-ok" << true;
    QTest::newRow("any type but plain is an image") << "png"
                                                    << "image-ok" << true;
    QTest::newRow("404") << "plain"
                         << "404" << false;
    QTest::newRow("empty body") << "plain"
                                << "empty" << false;
    QTest::newRow("not JSON") << "plain"
                              << "not-json" << false;
    QTest::newRow("a JSON list") << "plain"
                                 << "list" << false;
    QTest::newRow("invalid document") << "plain"
                                      << "bad-doc" << false;
    // The same server reply as in the accepted image row. Only the declared type differs, which
    // shows that the type picks the decoder and the bytes are not sniffed.
    QTest::newRow("an image read as plain") << "plain"
                                            << "image-ok" << false;
    QTest::newRow("plain JSON read as an image") << "image"
                                                 << "plain-ok" << false;
    QTest::newRow("not a PNG") << "image"
                               << "not-png" << false;
    QTest::newRow("image: invalid UTF-8") << "image"
                                          << "image-bad-utf8" << false;
    QTest::newRow("image: not JSON") << "image"
                                     << "image-not-json" << false;
    QTest::newRow("image: a JSON list") << "image"
                                        << "image-list" << false;
    QTest::newRow("headers then silence") << "plain"
                                          << "silence" << false;
    QTest::newRow("drips for ever") << "plain"
                                    << "drip" << false;
    QTest::newRow("not a web URL") << "plain"
                                   << "file-url" << false;
    QTest::newRow("the fetch throws") << "plain"
                                      << "throw" << false;
}

void TestActualization::relayDecodingAndSkipping()
{
    QFETCH(QString, type);
    QFETCH(QString, scenario);
    QFETCH(bool, firstWins);
    // The two documents differ in host and email, so the result shows which relay it came from.
    const QByteArray good = documentNaming({"good.example"}, QStringLiteral("second@example.org"));
    const QByteArray plainDoc = documentNaming({"first.example"}, QStringLiteral("first@example.org"));
    QString expected = QString::fromUtf8(firstWins ? plainDoc : good);

    ScriptedHttpServer server;
    // The default reply is a good plain document. Scenarios without a branch below keep it, among
    // them "plain JSON read as an image", where the type alone must lead to rejection.
    ScriptedReply first = ScriptedReply::text(plainDoc);
    if (scenario == QLatin1String("plain-bad-utf8")) {
        first = ScriptedReply::text(fixture(QStringLiteral("invalid_utf8.json")));
        // A plain relay's bad byte is replaced by U+FFFD, which is EF BF BD in UTF-8, and the
        // document still counts. The literal is split before the b because b is a hex digit and
        // would otherwise be taken into the \xBD escape.
        expected = QString::fromUtf8("{\"email\":\"a\xEF\xBF\xBD"
                                     "b\"}");
    } else if (scenario == QLatin1String("image-ok")) {
        // Also serves the row that reads the image as plain. There firstWins is false and
        // `expected` keeps the second relay's document.
        first = ScriptedReply::text(fixture(QStringLiteral("rgb.png")), 200, "image/png");
        if (firstWins)
            expected = QString::fromUtf8(
                R"({"contact_us":"Zoë","site_link":"https://a.example","domains":[{"actual":"h1.example","catnip":null}]})");
    } else if (scenario == QLatin1String("404")) {
        first = ScriptedReply::text(plainDoc, 404);
    } else if (scenario == QLatin1String("empty")) {
        first = ScriptedReply::text("");
    } else if (scenario == QLatin1String("not-json")) {
        first = ScriptedReply::text("relay under maintenance");
    } else if (scenario == QLatin1String("list")) {
        first = ScriptedReply::text("[{\"email\":\"x\"}]");
    } else if (scenario == QLatin1String("bad-doc")) {
        first = ScriptedReply::text("{\"domains\":\"first.example\"}");
    } else if (scenario == QLatin1String("not-png")) {
        first = ScriptedReply::text(fixture(QStringLiteral("not_png.bin")));
    } else if (scenario == QLatin1String("image-bad-utf8")) {
        first = ScriptedReply::text(fixture(QStringLiteral("invalid_utf8.png")));
    } else if (scenario == QLatin1String("image-not-json")) {
        first = ScriptedReply::text(fixture(QStringLiteral("not_json.png")));
    } else if (scenario == QLatin1String("image-list")) {
        first = ScriptedReply::text(fixture(QStringLiteral("json_list.png")));
    } else if (scenario == QLatin1String("silence") || scenario == QLatin1String("drip")) {
        // Blanks ahead of JSON are valid, so the content gives no reason to reject this reply and
        // a time limit has to. The slow scenario sends 16 bytes every 50 ms, so the idle limit of
        // 1 s does not trip and the body limit must end it. In the silent one the 5 s pause
        // exceeds the idle limit.
        first = ScriptedReply::text(QByteArray(4000, ' ') + plainDoc);
        first.dripChunk = scenario == QLatin1String("drip") ? 16 : 4000;
        first.dripInterval = scenario == QLatin1String("drip") ? 50ms : 5s;
    }
    server.route(QStringLiteral("/first"), first);
    server.route(QStringLiteral("/second"), ScriptedReply::text(good));

    QString firstUrl = server.url(QStringLiteral("/first"), QStringLiteral("localhost"));
    // The file holds a document that the invalid UTF-8 scenario accepts. If the fetcher read local
    // files, this relay would win and the row would fail.
    if (scenario == QLatin1String("file-url"))
        firstUrl = QUrl::fromLocalFile(m_fixtures.filePath(QStringLiteral("invalid_utf8.json"))).toString();
    // This URL is a signal to the fetcher below, which throws on seeing it and opens no
    // connection.
    if (scenario == QLatin1String("throw"))
        firstUrl = QStringLiteral("https://localhost/throw");
    ProbeSettings settings = probes();
    settings.idleTimeout = 1s;
    settings.bodyTimeLimit = 1500ms; // the drip would take 12 s
    TaskScope owner;
    // The captures live in this lambda object and not in the coroutine's frame, so `fetch` has to
    // outlive every task it starts. It does, because runTask() waits below. The URL is taken by
    // value so that it lives in the frame.
    const RelayFetcher fetch = [settings, guard = owner.guard()](QString url) -> QCoro::Task<RelayBytes> {
        if (url.endsWith(QLatin1String("/throw")))
            throw std::runtime_error("relay exploded");
        return fetchRelayBytes(guard, url, settings);
    };
    // The category's lines, as the running client takes them into its log.
    auto logger = std::make_shared<AppLogger>(std::make_shared<Redactor>());
    // Must be attached before the fetch runs, or the line checked at the end would not reach the
    // logger's history.
    LogMessageRouter router;
    router.attach(logger);
    const std::vector<RelaySource> sources{
        {type, firstUrl},
        {"plain", server.url(QStringLiteral("/second"), QStringLiteral("localhost"))}};
    const auto document = test::runTask(fetchFirstValidConfig(sources, fetch), 20s);
    QCOMPARE(canonical(document), canonical(expected));
    // Relays are tried one after another. When the first gives a valid document the second gets no
    // request, so the two are not raced.
    QCOMPARE(requestsTo(server, QStringLiteral("/second")), firstWins ? 0 : 1);
    // The single request is the one to the second relay, so the file URL caused no traffic to this
    // server.
    if (scenario == QLatin1String("file-url"))
        QCOMPARE(int(server.requests().size()), 1);
    // An exception from the fetcher is caught, logged as an error and treated like any other
    // failed relay. The other rows must not produce this line, so ordinary failures such as a 404
    // are not reported as exceptions.
    const bool logged = std::any_of(logger->history().begin(), logger->history().end(), [](const LogEntry &entry) {
        return entry.level == LogLevel::error
               && entry.message == QLatin1String("norva.backend: actualization relay failed: relay exploded");
    });
    QCOMPARE(logged, scenario == QLatin1String("throw"));
}

void TestActualization::bareHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("bare");
    QTest::newRow("name") << "api.example.com" << true;
    QTest::newRow("name and port") << "localhost:8443" << true;
    QTest::newRow("IPv4") << "203.0.113.9" << true;
    QTest::newRow("IPv6") << "[2001:db8::1]:443" << true;
    QTest::newRow("user info") << "user@evil.example" << false;
    QTest::newRow("path") << "api.example.com/evil" << false;
    QTest::newRow("query") << "api.example.com?x=1" << false;
    QTest::newRow("fragment") << "api.example.com#x" << false;
    // Some URL parsers read a backslash as a slash, so the host would depend on which parser sees
    // the text.
    QTest::newRow("backslash") << "evil.example\\api.example.com" << false;
    QTest::newRow("blank inside") << "api example.com" << false;
    QTest::newRow("empty label") << "api..example.com" << false;
    // Ports run from 1 to 65535, so this row and the next fall just below and well above that
    // range.
    QTest::newRow("port 0") << "api.example.com:0" << false;
    QTest::newRow("port too large") << "api.example.com:70000" << false;
    // Without brackets the last ":1" could be part of the address or a port.
    QTest::newRow("IPv6 without brackets") << "2001:db8::1" << false;
    QTest::newRow("bracketed name") << "[api.example.com]" << false;
    QTest::newRow("empty") << "" << false;
}

void TestActualization::bareHosts()
{
    QFETCH(QString, host);
    QFETCH(bool, bare);
    QCOMPARE(isBareHost(host), bare);
}

void TestActualization::hostSelection_data()
{
    // Hosts are letters naming three heartbeat servers; "up" lists those that answer 200.
    QTest::addColumn<QStringList>("documentHosts");
    QTest::addColumn<QString>("up");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("reachable");
    // A and B answer 503 and C answers 200, so C moves to the front while A and B keep their order
    // behind it. The unreachable hosts stay in the list.
    QTest::newRow("only the third answers") << QStringList{"A", "B", "C"} << "C" << QStringList{"C", "A", "B"} << true;
    QTest::newRow("the first answers, the rest are not probed")
        << QStringList{"A", "B", "C"} << "AC" << QStringList{"A", "B", "C"} << true;
    // " B " is trimmed to B, the empty name and the second B go, and the name with user info is
    // not a bare host. That leaves B, A. Only A answers, so the result is A, B.
    QTest::newRow("trimmed, blanks, repeats and non-bare hosts dropped")
        << QStringList{" B ", "", "B", "user@evil.example", "A"} << "A" << QStringList{"A", "B"} << true;
    // When none answers, the document's own hosts are discarded and the candidates come back in
    // their given order, with reachable false.
    QTest::newRow("none answers: the candidates")
        << QStringList{"A", "B"} << "" << QStringList{"cand-1", "cand-2"} << false;
    QTest::newRow("no domains: the candidates") << QStringList{} << "ABC" << QStringList{"cand-1", "cand-2"} << false;
}

void TestActualization::hostSelection()
{
    QFETCH(QStringList, documentHosts);
    QFETCH(QString, up);
    QFETCH(QStringList, expected);
    QFETCH(bool, reachable);
    std::map<QString, std::unique_ptr<ScriptedHttpServer>> servers;
    std::map<QString, QString> letterOf;
    for (const QString &letter : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        auto server = std::make_unique<ScriptedHttpServer>();
        server->route(QStringLiteral("/heartbeat"), ScriptedReply::text("ok", up.contains(letter) ? 200 : 503));
        // The authority must be read before the next line moves the server into the map. It is the
        // key for turning hosts back into letters.
        letterOf[server->authority(QStringLiteral("localhost"))] = letter;
        servers[letter] = std::move(server);
    }
    // Swaps the letter for the server's real authority inside the name, so " B " keeps its blanks
    // and the trimming is left to the code under test. Names that are no server's letter, such as
    // the empty one, pass through unchanged.
    const auto hostOf = [&](QString name) {
        const QString trimmed = name.trimmed();
        if (servers.count(trimmed))
            return name.replace(trimmed, servers[trimmed]->authority(QStringLiteral("localhost")));
        return name;
    };
    RemoteConfigDocument document;
    // Gives the optional an empty list. The row without domains therefore tests a list that is
    // present but empty, not one that is absent.
    document.domains.emplace();
    for (const QString &host : documentHosts)
        document.domains->push_back({hostOf(host), std::nullopt});
    const ProbeSettings settings = probes();
    TaskScope owner;
    const HeartbeatProbe heartbeat = [settings, guard = owner.guard()](QString host) {
        return checkHeartbeat(guard, host, settings);
    };
    const DomainSelection got = test::runTask(
        selectReachableDomain(document, QStringList{"cand-1", "cand-2"}, heartbeat), 20s);
    QStringList letters;
    // Back to letters, since the authorities differ from run to run. The candidates have no server
    // and stay as they are.
    for (const QString &host : got.hosts)
        letters.append(letterOf.count(host) ? letterOf[host] : host);
    QCOMPARE(letters, expected);
    QCOMPARE(got.reachable, reachable);
    // C would have answered in this row, so zero requests show that probing stops at the first
    // host that does.
    if (up == QLatin1String("AC"))
        QCOMPARE(requestsTo(*servers["C"], QStringLiteral("/heartbeat")), 0);
}

void TestActualization::refresh_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("a host answers") << "reachable";
    QTest::newRow("no host answers: still saved and applied") << "unreachable";
    QTest::newRow("no relay gives a document: nothing changes") << "no-document";
    QTest::newRow("a cache write fails") << "save-fails";
}

void TestActualization::refresh()
{
    QFETCH(QString, scenario);
    // A: the cached API host, serving the relay image. B: down. C: up.
    ScriptedHttpServer a, b, c;
    const QString hostA = a.authority(QStringLiteral("localhost"));
    const QString hostB = b.authority(QStringLiteral("localhost"));
    const QString hostC = c.authority(QStringLiteral("localhost"));
    b.route(QStringLiteral("/heartbeat"), ScriptedReply::text("down", 503));
    c.route(QStringLiteral("/heartbeat"), ScriptedReply::text("ok"));
    // In the unreachable scenario the document names just B, whose heartbeat is 503.
    const QStringList named = scenario == QLatin1String("unreachable") ? QStringList{hostB} : QStringList{hostB, hostC};
    const QByteArray document = documentNaming(named);
    // Without this route A has no image to give. The request is still counted, which lets the test
    // tell "asked in vain" from "not asked".
    if (scenario != QLatin1String("no-document"))
        a.route(kImagePath,
                ScriptedReply::text(fakes::encodeRelayPng(document, QStringLiteral("rgb"), 64), 200, "image/png"));

    // The rig has no built-in relays and no cached document, so A is found as a relay through its
    // place in the cached host list.
    Rig rig(cachedHosts({hostA}));
    rig.preferences->failSaves = scenario == QLatin1String("save-fails");
    // Taken before the refresh, to show that a failed one leaves the configuration in use
    // untouched.
    const RemoteConfig before = rig.config();
    auto refresh = rig.actualizer()->actualize();
    if (scenario == QLatin1String("save-fails")) {
        // The backend's error surfaces as ActualizationSaveError. The new document must not be
        // applied, and the running mark must be cleared, since later calls would otherwise join a
        // refresh that has ended.
        QVERIFY_THROWS_EXCEPTION(ActualizationSaveError, test::runTask(std::move(refresh), 20s));
        QCOMPARE(rig.config(), before);
        QVERIFY(!rig.actualizer()->isRunning());
        return;
    }
    const bool reached = test::runTask(std::move(refresh), 20s);
    QCOMPARE(reached, scenario == QLatin1String("reachable"));
    QCOMPARE(requestsTo(a, kImagePath), 1);
    // Neither the hosts nor the time are written. With no stamp saved, the next call does not
    // count as fresh and asks the relays again.
    if (scenario == QLatin1String("no-document")) {
        QCOMPARE(rig.preferences->saves, QStringList{});
        QCOMPARE(rig.config(), before);
        return;
    }
    // The document lists B, then C. If C answers the order becomes C, B. If nobody answers, the
    // candidates are used, which here means the cached host A.
    const QStringList hosts = scenario == QLatin1String("reachable") ? QStringList{hostC, hostB} : QStringList{hostA};
    // Three saves, in order: hosts, then document, then time.
    QCOMPARE(rig.preferences->saves,
             (QStringList{"actualization_domains", "actualization_blob,actualization_domains",
                          "actualization_blob,actualization_domains,actualization_updated_at"}));
    QCOMPARE(cachedActualizationDomains(*rig.settings), hosts);
    QCOMPARE(QString::fromStdString(rig.settings->readJsonMap(QStringLiteral("actualization_blob"))->dump()),
             canonical(QString::fromUtf8(document)));
    // The stamp goes in last, so a refresh that breaks off after an earlier save leaves no new
    // time behind and is not taken for a completed one.
    QCOMPARE(rig.settings->getInt(QStringLiteral("actualization_updated_at")), std::optional<qint64>(kNow));
    const RemoteConfig config = rig.config();
    // The base URL is rebuilt from the first host and keeps that host's port. The email shows that
    // the document's other fields apply even when none of its hosts could be reached.
    QCOMPARE(config.apiHost, hosts.first());
    QCOMPARE(config.apiBaseUrl, QStringLiteral("https://") + hosts.first() + QStringLiteral("/api/v1/"));
    QCOMPARE(config.email, QStringLiteral("ops@example.org"));
    // Kept under the host alone: the pinner checks a connection's host,
    // whatever its port.
    QVERIFY(config.pins.value(pinnedHostOf(hostB)).contains("PIN-" + hostB));
    // `hostB` carries a port, for instance "localhost:4001", so the pin must be found under
    // "localhost" and not under the full authority.
    QVERIFY(!config.pins.contains(hostB.toLower()));
}

void TestActualization::freshness_data()
{
    QTest::addColumn<QString>("stamp"); // hours before now, "-" for none, "text" for a mistyped value
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("network");
    QTest::newRow("never refreshed") << "-" << false << true;
    // 5.983 h is 21,538,800 ms, about a minute short of the 21,600,000 ms that make 6 h, so the
    // cache still counts as fresh.
    QTest::newRow("5 h 59 min ago") << "5.983" << false << false;
    // The limit itself is already too old: an age of exactly 6 h refreshes.
    QTest::newRow("6 h ago") << "6" << false << true;
    // The stamp becomes kNow plus one hour, so the age is negative. That counts as fresh and
    // causes no request.
    QTest::newRow("a stamp in the future") << "-1" << false << false;
    QTest::newRow("fresh but forced") << "1" << true << true;
    QTest::newRow("unreadable stamp") << "text" << false << true;
}

void TestActualization::freshness()
{
    QFETCH(QString, stamp);
    QFETCH(bool, force);
    QFETCH(bool, network);
    ScriptedHttpServer a;
    const QString hostA = a.authority(QStringLiteral("localhost"));
    a.route(kImagePath,
            ScriptedReply::text(fakes::encodeRelayPng(documentNaming({hostA}), QStringLiteral("rgba"), 40)));
    a.route(QStringLiteral("/heartbeat"), ScriptedReply::text("ok"));
    OrderedJson values = cachedHosts({hostA});
    // A string where a whole number belongs. It is treated like a missing stamp and does not make
    // the call fail.
    if (stamp == QLatin1String("text"))
        values["actualization_updated_at"] = "yesterday";
    else if (stamp != QLatin1String("-"))
        values["actualization_updated_at"] = kNow - qint64(stamp.toDouble() * kHour);
    Rig rig(values);
    // The result is true in every row, so a fresh cache reports success too. The request count and
    // the saves are what tell the cases apart.
    QCOMPARE(test::runTask(rig.actualizer()->actualize(force), 20s), true);
    QCOMPARE(requestsTo(a, kImagePath), network ? 1 : 0);
    QCOMPARE(rig.preferences->saves.isEmpty(), !network);
}

void TestActualization::concurrentCallersShareOneRefresh()
{
    ScriptedHttpServer a;
    const QString hostA = a.authority(QStringLiteral("localhost"));
    ScriptedReply image = ScriptedReply::text(fakes::encodeRelayPng(documentNaming({hostA})));
    // Keeps the first refresh waiting on the relay while the other two calls arrive.
    image.delay = 300ms;
    a.route(kImagePath, image);
    a.route(QStringLiteral("/heartbeat"), ScriptedReply::text("ok"));
    Rig rig(cachedHosts({hostA}));
    const auto actualizer = rig.actualizer();
    // The calls start running at once, before anything awaits them. That is why isRunning() can be
    // checked below ahead of the first runTask().
    auto first = actualizer->actualize();
    auto second = actualizer->actualize();
    auto forced = actualizer->actualize(true); // joins too
    QVERIFY(actualizer->isRunning());
    QCOMPARE(test::runTask(std::move(first), 20s), true);
    QCOMPARE(test::runTask(std::move(second), 20s), true);
    QCOMPARE(test::runTask(std::move(forced), 20s), true);
    // One image request and one heartbeat for three callers: the later calls got the first one's
    // result, and force did not start a second refresh.
    QCOMPARE(requestsTo(a, kImagePath), 1);
    QCOMPARE(requestsTo(a, QStringLiteral("/heartbeat")), 1);
    QVERIFY(!actualizer->isRunning());
    // Once it ended, a forced call starts a new refresh.
    QCOMPARE(test::runTask(actualizer->actualize(true), 20s), true);
    // The count is cumulative: one request from the shared refresh and one from the forced call
    // after it.
    QCOMPARE(requestsTo(a, kImagePath), 2);
}

void TestActualization::startupTask_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("relayWorks");
    QTest::addColumn<QString>("failure"); // "-" for none
    // Without a cached document there is nothing to fall back on, so the start-up task fails with
    // this message. With one, the last row completes although the relay gives nothing.
    QTest::newRow("first launch, no relay") << false << false << kFirstLaunchUnreachableMessage;
    QTest::newRow("first launch, relay and API reached") << false << true << "-";
    QTest::newRow("later launch: completes at once, refreshes behind") << true << true << "-";
    QTest::newRow("later launch without network") << true << false << "-";
}

void TestActualization::startupTask()
{
    QFETCH(bool, cached);
    QFETCH(bool, relayWorks);
    QFETCH(QString, failure);
    ScriptedHttpServer a;
    const QString hostA = a.authority(QStringLiteral("localhost"));
    ScriptedReply image = relayWorks ? ScriptedReply::text(fakes::encodeRelayPng(documentNaming({hostA})))
                                     : ScriptedReply::withStatus(404);
    image.delay = 300ms;
    a.route(kImagePath, image);
    a.route(QStringLiteral("/heartbeat"), ScriptedReply::text("ok"));
    // Each row caches the host, since that is how the relay on A is found. The `cached` column is
    // about the document alone, and that decides whether a launch counts as the first.
    OrderedJson values = cachedHosts({hostA});
    if (cached) {
        values["actualization_blob"] = documentNaming({"old.example"}).toStdString();
        // The relay answers only after the start-up task has completed.
        a.hold(kImagePath);
    }
    Rig rig(values);
    auto task = actualizationStartupTask(*rig.container);
    // The exception is caught by hand because its text has to match too. QFAIL covers the case
    // where nothing was thrown.
    if (failure != QLatin1String("-")) {
        try {
            test::runTask(std::move(task), 20s);
            QFAIL("the start-up task did not fail");
        } catch (const StartupStateError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), failure);
        }
        return;
    }
    test::runTask(std::move(task), 20s);
    // The relay is still held here, so a task that waited for it could not have finished above.
    if (cached) {
        // A later launch does not wait for the relays: the refresh goes on.
        QVERIFY(rig.actualizer()->isRunning());
        a.release(kImagePath);
        // The refresh goes on behind the finished task, so it has to end before the requests and
        // the stamp are checked.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.actualizer()->isRunning(), 20000);
    }
    QCOMPARE(requestsTo(a, kImagePath), 1);
    // A relay that answered 404 leaves no stamp, so the next launch will not take the cache for
    // fresh.
    QCOMPARE(rig.settings->contains(QStringLiteral("actualization_updated_at")), relayWorks);
}

void TestActualization::offlineThenOnlineRefreshesOnce()
{
    using platform::ConnectionKind;
    ScriptedHttpServer a;
    const QString hostA = a.authority(QStringLiteral("localhost"));
    a.route(kImagePath, ScriptedReply::text(fakes::encodeRelayPng(documentNaming({hostA}))));
    a.route(QStringLiteral("/heartbeat"), ScriptedReply::text("ok"));
    Rig rig(cachedHosts({hostA}));
    // The provider reacts to connectivity only while something listens to it. The callback is
    // empty because the refresh itself is what matters.
    Subscription keep = rig.container->listen(actualizeOnReconnectProvider, [](const auto &) {});
    // Pending events run first, so that a refresh waiting in the queue has begun before the check
    // for a running one. Otherwise the check could pass too early and the count would be read too
    // soon.
    const auto settle = [&]() {
        test::flushEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.actualizer()->isRunning(), 20000);
    };
    // Steps: (event, relay requests so far).
    const std::vector<std::pair<QList<ConnectionKind>, int>> steps{
        {{ConnectionKind::wifi}, 0},                      // the first event alone does nothing
        {{ConnectionKind::wifi}, 0},                      // online again without an offline one
        {{ConnectionKind::none}, 0},                      // offline
        {{ConnectionKind::vpn, ConnectionKind::wifi}, 1}, // back: one refresh
        {{ConnectionKind::ethernet}, 1},                  // no offline in between
    };
    // The expected numbers are running totals. A refresh needs an offline event followed by an
    // online one, so the first wifi events and the later change to ethernet add nothing. A list
    // with two kinds is still one event.
    for (const auto &[kinds, expected] : steps) {
        rig.connectivity->fire(kinds);
        settle();
        QCOMPARE(requestsTo(a, kImagePath), expected);
    }
    // Offline and back again within 6 hours: fresh, no network.
    rig.connectivity->fire({ConnectionKind::none});
    // The clock has not moved since the refresh above, so its stamp has age 0. The reconnect does
    // not force, which is why no request follows.
    rig.connectivity->fire({ConnectionKind::mobile});
    settle();
    QCOMPARE(requestsTo(a, kImagePath), 1);
    // Later on, not fresh any more: the next return refreshes.
    rig.now += 7 * kHour;
    // The stamp is now 25,200,000 ms old, past the 21,600,000 ms of 6 h, so this return online
    // reaches the relay.
    rig.connectivity->fire({ConnectionKind::none});
    rig.connectivity->fire({ConnectionKind::wifi});
    settle();
    QCOMPARE(requestsTo(a, kImagePath), 2);
    // Disposed: no more refreshes. A live client's refresh, started after
    // the same events, reaches the relay after the disposed one's would have.
    keep.close();
    // The rig still owns the connectivity fake, so events can be fired after the container has
    // gone. `settle` must not be used from here on, because it reads through the container.
    rig.container.reset();
    rig.connectivity->fire({ConnectionKind::none});
    rig.connectivity->fire({ConnectionKind::wifi});
    Rig live(cachedHosts({hostA}));
    Subscription liveKeep = live.container->listen(actualizeOnReconnectProvider, [](const auto &) {});
    live.connectivity->fire({ConnectionKind::none});
    live.connectivity->fire({ConnectionKind::wifi});
    // This client has no stamp, so its refresh goes to the network. An offline event as its very
    // first one is enough to make the next online event count as a return.
    QVERIFY(live.actualizer()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!live.actualizer()->isRunning(), 20000);
    // Two requests from before and one from the live client. A fourth would come from the disposed
    // one.
    QCOMPARE(requestsTo(a, kImagePath), 3);
}

#endif

// The class with Q_OBJECT is declared in a .cpp file, so the .moc include that follows is needed
// to bring in its meta-object code.
NORVA_TEST_GUILESS_MAIN(TestActualization)
#include "tst_actualization.moc"
