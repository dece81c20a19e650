// The remote-configuration document: strict reading, the fixed-order JSON
// form, and the effective configuration built from cache and defaults.

#include "backend/remote_config.h"
#include "core/app_config.h"
#include "core/settings_store.h"
#include "fakes/memory_preferences.h"
#include "support/test_main.h"

#include <QTest>

using namespace norva;

#ifndef Q_MOC_RUN
namespace {
// Feeds JSON texts and cached settings through the configuration code and compares the results
// with fixed expectations. The link, host and catalogue tests go through build(), which parses a
// text, reads it strictly and lays it over testConfig(). The cache tests store values in memory
// settings and call loadCachedRemoteConfig instead. Table rows are filled by a _data slot and
// fetched by the slot of the same name. The expected values repeat the hosts set in testConfig(),
// so a change there has to be carried into the rows.
const QString kPin = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB=");

// The API and IP addresses are on different hosts, so an expected value shows which default it
// came from.
AppConfig testConfig()
{
    AppConfig config;
    config.apiBaseUrl = QStringLiteral("https://api.default.example/api/v1/");
    config.ipCheckUrl = QStringLiteral("https://ip.default.example");
    // Expected under the host taken from apiBaseUrl, whichever host the document or the cache
    // selects.
    config.certificatePins = {kPin};
    return config;
}

OrderedJson parse(const char *text)
{
    return OrderedJson::parse(text);
}

// Takes a document to the effective configuration without a settings store. A
// RemoteConfigFormatError is not caught here, so the text has to be well typed. The domains
// argument plays the part of the cached hosts; when it is empty, the choice falls to the document
// and then to testConfig().
RemoteConfig build(const char *document, QStringList domains = {})
{
    return buildRemoteConfig(domains, testConfig(), RemoteConfigDocument::fromJson(parse(document)));
}
} // namespace
#endif

// Qt Test pairs a _data slot with its test by name, so renaming one alone cuts the test off from
// its rows. The class has to stay outside the Q_MOC_RUN guards, because moc must see the slots.
class TestRemoteConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rejectsMistypedDocuments_data();
    void rejectsMistypedDocuments();
    void writesEveryKeyInItsOrderAndReadsBack();
    void noCacheGivesTheBuiltInConfiguration();
    void linksCountOnlyWhenNotBlank_data();
    void linksCountOnlyWhenNotBlank();
    void apiHostAndPins_data();
    void apiHostAndPins();
    void defaultHostKeepsItsPort();
    void catalogueAndReleases();
    void unreadableCacheFallsBackToDefaults_data();
    void unreadableCacheFallsBackToDefaults();
    void cachedValuesOfAnotherTypeFallBack_data();
    void cachedValuesOfAnotherTypeFallBack();
};

// moc cannot read raw string literals: it skips the bodies.
#ifndef Q_MOC_RUN
void TestRemoteConfig::rejectsMistypedDocuments_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("accepted");
    // No top-level member is required, so an empty object passes, while a list is refused although
    // it is valid JSON too.
    QTest::newRow("empty object") << "{}" << true;
    QTest::newRow("not an object") << "[]" << false;
    // A null section counts as absent, whether a text, a list or an object belongs there.
    QTest::newRow("nulls everywhere")
        << R"({"bot_link":null,"relays":null,"rule_sets":null,"domains":null,"windows":null})" << true;
    QTest::newRow("number link") << R"({"site_link":5})" << false;
    QTest::newRow("relays not a list") << R"({"relays":{}})" << false;
    // Entries inside a list are held to more than the sections around them: a relay must have a
    // url, and it must be a text.
    QTest::newRow("relay without url") << R"({"relays":[{"type":"plain"}]})" << false;
    QTest::newRow("relay url number") << R"({"relays":[{"type":"plain","url":1}]})" << false;
    QTest::newRow("rule_sets a list") << R"({"rule_sets":[]})" << false;
    QTest::newRow("group not a list") << R"({"rule_sets":{"ru":{}}})" << false;
    // A rule-set file needs a value that is a text. Leaving it out and setting it to null are both
    // refused, unlike a null section.
    QTest::newRow("file without value") << R"({"rule_sets":{"ru":[{"tag":"a","url":"u"}]}})" << false;
    QTest::newRow("file value null") << R"({"rule_sets":{"ru":[{"tag":"a","url":"u","value":null}]}})" << false;
    // A domain needs its actual member, but catnip may be null. A number there is still an error,
    // not a missing value.
    QTest::newRow("domain catnip null") << R"({"domains":[{"actual":"h","catnip":null}]})" << true;
    QTest::newRow("domain catnip number") << R"({"domains":[{"actual":"h","catnip":3}]})" << false;
    QTest::newRow("domain actual missing") << R"({"domains":[{"catnip":"p"}]})" << false;
    QTest::newRow("windows a text") << R"({"windows":"1.0"})" << false;
    QTest::newRow("windows version number") << R"({"windows":{"last_version":2}})" << false;
    // last_sum is the lenient member: a number passes here, though the same mistake in
    // last_version is refused. The round-trip test shows that the number is dropped on reading.
    QTest::newRow("last_sum number") << R"({"windows":{"last_sum":5}})" << true;
    // Unknown members are passed over whatever they hold, so a document with extra keys can still
    // be read.
    QTest::newRow("unknown member") << R"({"whatever":[1,2,{}]})" << true;
}

void TestRemoteConfig::rejectsMistypedDocuments()
{
    QFETCH(QString, document);
    QFETCH(bool, accepted);
    // Parsed outside the try, because the rows are valid JSON: a parse failure would be a mistake
    // in the row and must not pass for a refusal.
    const OrderedJson json = OrderedJson::parse(document.toStdString());
    bool ok = true;
    // Only the format error counts as a refusal. Another kind of exception leaves the function
    // instead of being recorded as accepted = false.
    try {
        RemoteConfigDocument::fromJson(json);
    } catch (const RemoteConfigFormatError &) {
        ok = false;
    }
    QCOMPARE(ok, accepted);
}

void TestRemoteConfig::writesEveryKeyInItsOrderAndReadsBack()
{
    // The members come in a different order from the expected one, android first, so copying the
    // input order would fail the key check. Several are missing, and the writer has to supply
    // them.
    const char *full =
        R"({"android":{"min_version":"1"},"domains":[{"actual":"a.example","catnip":"p1"},{"actual":"b.example"}],
        "rule_sets":{"zz":[{"tag":"t1","url":"u1","value":"v1"}],"aa":[]},"relays":[{"type":"image","url":"https://r/1.png"}],
        "windows":{"min_version":"1.0","last_version":"2.0","store_url":null,"update_url":"https://u","last_sum":7},
        "bot_link":"https://t.me/x","email":"e@x"})";
    const RemoteConfigDocument doc = RemoteConfigDocument::fromJson(parse(full));
    QCOMPARE(doc.windows->lastSum, std::nullopt); // a number becomes null
    const OrderedJson written = doc.toJson();
    // Comparing the whole list checks the order and the set together: a missing, extra or moved
    // key among the fifteen makes it differ.
    std::vector<std::string> keys;
    for (const auto &[key, value] : written.items())
        keys.push_back(key);
    const std::vector<std::string> expected{
        "bot_link",  "support_link", "site_link", "privacy_policy", "contact_us", "email", "ip_service", "relays",
        "rule_sets", "autograph",    "domains",   "windows",        "macos",      "ios",   "android"};
    QVERIFY(keys == expected);
    QVERIFY(written["macos"].is_null());
    // The second domain was given without catnip and gets an explicit null when written. Comparing
    // the dumped text also fixes the order of the two members.
    QCOMPARE(written["domains"][1].dump(), std::string(R"({"actual":"b.example","catnip":null})"));
    // Only min_version was given, so the other four members of the section have to appear as
    // nulls.
    QCOMPARE(
        written["android"].dump(),
        std::string(R"({"min_version":"1","last_version":null,"store_url":null,"update_url":null,"last_sum":null})"));
    // Groups keep the document's order, not an alphabetical one.
    QCOMPARE(written["rule_sets"].begin().key(), std::string("zz"));
    // The result equals doc although last_sum was 7 in the input: that number was lost in the
    // first reading, so doc had no value to lose here.
    QCOMPARE(RemoteConfigDocument::fromJson(OrderedJson::parse(written.dump())), doc);
    // A document with nothing set survives as well, since the nulls it writes are read back as
    // absent.
    QCOMPARE(RemoteConfigDocument::fromJson(RemoteConfigDocument().toJson()), RemoteConfigDocument());
}

void TestRemoteConfig::noCacheGivesTheBuiltInConfiguration()
{
    // Neither cache key exists in these settings, so everything below has to come from
    // testConfig() or remote_defaults.
    const auto settings = fakes::memorySettings();
    const RemoteConfig config = loadCachedRemoteConfig(testConfig(), *settings);
    QCOMPARE(config.apiHost, QStringLiteral("api.default.example"));
    QCOMPARE(config.apiBaseUrl, QStringLiteral("https://api.default.example/api/v1/"));
    QCOMPARE(config.ipServiceUrl, QStringLiteral("https://ip.default.example"));
    QCOMPARE(config.siteUrl, remote_defaults::siteUrl());
    QCOMPARE(config.privacyUrl, remote_defaults::siteUrl() + QStringLiteral("/privacy"));
    QCOMPARE(config.botLink, remote_defaults::botLink());
    QCOMPARE(config.supportLink, remote_defaults::supportLink());
    QCOMPARE(config.email, remote_defaults::email());
    QCOMPARE(config.ruleSetGroups.size(), size_t(1));
    QCOMPARE(config.ruleSetGroups[0].code, QStringLiteral("ru"));
    QCOMPARE(config.ruleSetGroups[0].files[0].tag, QStringLiteral("geosite-ru"));
    // Only the end of the address is checked, which leaves its host open.
    QVERIFY(config.ruleSetGroups[0].files[0].url.endsWith(
        QStringLiteral("/api/v1/public/storage/rule-sets/ru/geosite.srs")));
    QCOMPARE(config.ruleSetGroups[0].files[1].tag, QStringLiteral("geoip-ru"));
    // A document cannot produce a file like this, since strict reading refuses a missing or null
    // value.
    QCOMPARE(config.ruleSetGroups[0].files[1].value, std::nullopt);
    QCOMPARE(config.pins.keys(), QStringList{QStringLiteral("api.default.example")});
    QCOMPARE(config.pins.value(QStringLiteral("api.default.example")), QStringList{kPin});
    QVERIFY(config.releases.empty());
}

void TestRemoteConfig::linksCountOnlyWhenNotBlank_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("privacy");
    QTest::addColumn<QString>("ip");
    const QString site = remote_defaults::siteUrl();
    const QString privacy = remote_defaults::privacyUrl();
    QTest::newRow("trimmed site") << R"({"site_link":"  https://s.example  "})"
                                  << "https://s.example" << privacy << "https://ip.default.example";
    // Three spaces trim to nothing, so the link counts as not given and the built-in site stays.
    QTest::newRow("blank site") << R"({"site_link":"   "})" << site << privacy << "https://ip.default.example";
    // The built-in privacy address is the built-in site plus /privacy, but it is not rebuilt when
    // a document brings another site.
    QTest::newRow("privacy not derived") << R"({"site_link":"https://s.example"})"
                                         << "https://s.example" << privacy << "https://ip.default.example";
    QTest::newRow("privacy given") << R"({"privacy_policy":" https://p.example "})" << site << "https://p.example"
                                   << "https://ip.default.example";
    QTest::newRow("ip service") << R"({"ip_service":"https://ip2.example"})" << site << privacy
                                << "https://ip2.example";
}

void TestRemoteConfig::linksCountOnlyWhenNotBlank()
{
    QFETCH(QString, document);
    QFETCH(QString, site);
    QFETCH(QString, privacy);
    QFETCH(QString, ip);
    // The temporary from toUtf8() lives until the end of this statement, so the pointer is valid
    // while build() parses. Keeping constData() in a variable first would leave it dangling.
    const RemoteConfig config = build(document.toUtf8().constData());
    QCOMPARE(config.siteUrl, site);
    QCOMPARE(config.privacyUrl, privacy);
    QCOMPARE(config.ipServiceUrl, ip);
}

void TestRemoteConfig::apiHostAndPins_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("pins"); // host=pin,pin;host=pin
    const QString def = QStringLiteral("api.default.example=") + kPin;
    // The cached list outranks the document, and its first entry is taken without sorting:
    // b.example wins over a.example and c.example.
    QTest::newRow("cached domains win") << R"({"domains":[{"actual":"c.example"}]})"
                                        << QStringList{"b.example", "a.example"} << "b.example" << def;
    // The host is trimmed but keeps its case, while the pin's key is also lower-cased: "
    // C.example " gives the host C.example and the key c.example. d.example has no catnip and adds
    // no key.
    QTest::newRow("document first domain")
        << R"({"domains":[{"actual":"  C.example ","catnip":" p1 "},{"actual":"d.example"}]})" << QStringList{}
        << "C.example" << def + ";c.example=p1";
    // A blank first domain leads straight to the default host; the search does not move on to
    // d.example.
    QTest::newRow("blank first domain") << R"({"domains":[{"actual":"  "},{"actual":"d.example"}]})" << QStringList{}
                                        << "api.default.example" << def;
    QTest::newRow("blank catnip adds nothing")
        << R"({"domains":[{"actual":"x.example","catnip":"  "}]})" << QStringList{} << "x.example" << def;
    // Both spellings become the key x.example, and the equal pin is listed once instead of as p,p.
    QTest::newRow("same pin once")
        << R"({"domains":[{"actual":"x.example","catnip":"p"},{"actual":"X.EXAMPLE","catnip":"p"}]})" << QStringList{}
        << "x.example" << def + ";x.example=p";
    QTest::newRow("a port stays on the host, off the pin's key")
        << R"({"domains":[{"actual":"X.example:8443","catnip":"p"}]})" << QStringList{} << "X.example:8443"
        << def + ";x.example=p";
    // A document's pin joins the configured one and does not replace it: the lower-cased name
    // meets the default key, which then lists kPin followed by p2.
    QTest::newRow("second pin for default host") << R"({"domains":[{"actual":"API.default.example","catnip":"p2"}]})"
                                                 << QStringList{} << "API.default.example" << def + ",p2";
}

void TestRemoteConfig::apiHostAndPins()
{
    QFETCH(QString, document);
    QFETCH(QStringList, domains);
    QFETCH(QString, host);
    QFETCH(QString, pins);
    const RemoteConfig config = build(document.toUtf8().constData(), domains);
    QCOMPARE(config.apiHost, host);
    QCOMPARE(config.apiBaseUrl, QStringLiteral("https://%1/api/v1/").arg(host));
    QStringList written;
    // The rows name the default host first, so the comparison relies on the map being walked in
    // key order, where api.default.example comes before c.example and x.example.
    for (auto it = config.pins.cbegin(); it != config.pins.cend(); ++it)
        written << it.key() + QLatin1Char('=') + it.value().join(QLatin1Char(','));
    QCOMPARE(written.join(QLatin1Char(';')), pins);
}

void TestRemoteConfig::defaultHostKeepsItsPort()
{
    AppConfig config = testConfig();
    // The configured host comes out in lower case, whereas a document's host keeps its case.
    config.apiBaseUrl = QStringLiteral("https://Localhost:8443/api/v1/");
    const RemoteConfig remote = buildRemoteConfig({}, config, std::nullopt);
    QCOMPARE(remote.apiHost, QStringLiteral("localhost:8443"));
    QCOMPARE(remote.apiBaseUrl, QStringLiteral("https://localhost:8443/api/v1/"));
    // Pins are kept under the bare host, so the port has to be gone from the key although apiHost
    // still carries it.
    QCOMPARE(remote.pins.keys(), QStringList{QStringLiteral("localhost")});
    QCOMPARE(defaultApiHost(config), QStringLiteral("localhost"));
    // An IPv6 address has colons of its own, so the port cannot be found by cutting at the first
    // colon. The brackets mark the address off, and the pinned host loses them too: [::1]:8443
    // becomes ::1.
    config.apiBaseUrl = QStringLiteral("https://[::1]:8443/api/v1/");
    QCOMPARE(defaultApiAuthority(config), QStringLiteral("[::1]:8443"));
    QCOMPARE(pinnedHostOf(defaultApiAuthority(config)), QStringLiteral("::1"));
}

void TestRemoteConfig::catalogueAndReleases()
{
    // An empty rule_sets object counts as no catalogue, so the built-in groups stay.
    RemoteConfig config = build(R"({"rule_sets":{}})");
    QCOMPARE(config.ruleSetGroups, remote_defaults::ruleSetGroups());
    // A catalogue with groups replaces the built-in one outright, so ru is gone from the result.
    // The group aa is kept although it has no files.
    config = build(R"({"rule_sets":{"zz":[{"tag":"t","url":"u","value":"v"}],"aa":[]},
                      "android":{},"windows":{"last_version":"2"}})");
    QCOMPARE(config.ruleSetGroups.size(), size_t(2));
    QCOMPARE(config.ruleSetGroups[0], (RuleSetGroup{"zz", {RuleSetFile{"t", "u", QStringLiteral("v")}}}));
    QCOMPARE(config.ruleSetGroups[1], (RuleSetGroup{"aa", {}}));
    QCOMPARE(config.releases.size(), size_t(2));
    // The document names android first, yet windows leads, as in the written key order. The empty
    // android section still makes an entry, while platforms not named make none.
    QCOMPARE(config.releases[0].first, QStringLiteral("windows"));
    QCOMPARE(config.releases[0].second.lastVersion, QStringLiteral("2"));
    QCOMPARE(config.releases[1].first, QStringLiteral("android"));
}

void TestRemoteConfig::unreadableCacheFallsBackToDefaults_data()
{
    QTest::addColumn<QString>("blob");
    QTest::addColumn<QString>("domains");
    QTest::addColumn<QString>("host");
    QTest::newRow("good cache") << R"({"domains":[{"actual":"c.example"}]})"
                                << R"(["b.example","a.example"])"
                                << "b.example";
    // The two cached texts fail separately: unusable domains leave the document in force, and its
    // own domain becomes the host.
    QTest::newRow("domains not json") << R"({"domains":[{"actual":"c.example"}]})"
                                      << "nope"
                                      << "c.example";
    // One entry of the wrong type spoils the whole list, so b is not used even though it is a
    // text.
    QTest::newRow("domains not texts") << R"({"domains":[{"actual":"c.example"}]})"
                                       << R"(["b",1])"
                                       << "c.example";
    QTest::newRow("domains an object") << R"({"domains":[{"actual":"c.example"}]})"
                                       << R"({"a":"b"})"
                                       << "c.example";
    // The empty domains column means that key is not stored, so a broken document leaves nothing
    // but the defaults.
    QTest::newRow("blob corrupt") << "{not json"
                                  << ""
                                  << "api.default.example";
    // Valid JSON that the strict reader refuses. The format error has to end in the defaults
    // instead of reaching the caller.
    QTest::newRow("blob mistyped") << R"({"domains":"c.example"})"
                                   << ""
                                   << "api.default.example";
    QTest::newRow("blob a list") << R"([1])"
                                 << ""
                                 << "api.default.example";
}

void TestRemoteConfig::unreadableCacheFallsBackToDefaults()
{
    QFETCH(QString, blob);
    QFETCH(QString, domains);
    QFETCH(QString, host);
    OrderedJson values = OrderedJson::object();
    // The document is stored as a text inside the settings, not as nested JSON, which is why even
    // a broken one can be put there.
    values[kActualizationBlobKey] = blob.toStdString();
    if (!domains.isEmpty())
        values[kActualizationDomainsKey] = domains.toStdString();
    const auto settings = fakes::memorySettings(values);
    QCOMPARE(loadCachedRemoteConfig(testConfig(), *settings).apiHost, host);
}

// A hand-edited settings file may hold a number or a list where a text is
// kept: the cache counts as absent rather than failing the start.
void TestRemoteConfig::cachedValuesOfAnotherTypeFallBack_data()
{
    QTest::addColumn<QString>("blob");
    QTest::addColumn<QString>("domains");
    QTest::addColumn<QString>("host");
    // These columns are JSON values that the test parses before storing. The outer quotes and the
    // escaped inner ones make this blob a text, the form in which the cache is read.
    QTest::newRow("domains a number") << R"("{\"domains\":[{\"actual\":\"c.example\"}]}")"
                                      << "7"
                                      << "c.example";
    // A real list is refused although its entry would be a usable host: the key has to hold a text
    // that contains the list.
    QTest::newRow("domains a list") << R"("{\"domains\":[{\"actual\":\"c.example\"}]}")"
                                    << R"(["b.example"])"
                                    << "c.example";
    QTest::newRow("domains null") << R"("{\"domains\":[{\"actual\":\"c.example\"}]}")"
                                  << "null"
                                  << "c.example";
    // The members would make a valid document, but the blob is an object and not a text, so it is
    // ignored and the default host remains.
    QTest::newRow("blob an object") << R"({"domains":[{"actual":"c.example"}]})"
                                    << "true"
                                    << "api.default.example";
}

void TestRemoteConfig::cachedValuesOfAnotherTypeFallBack()
{
    QFETCH(QString, blob);
    QFETCH(QString, domains);
    QFETCH(QString, host);
    OrderedJson values = OrderedJson::object();
    values[kActualizationBlobKey] = OrderedJson::parse(blob.toStdString());
    values[kActualizationDomainsKey] = OrderedJson::parse(domains.toStdString());
    const auto settings = fakes::memorySettings(values);
    // Checked apart from the host, so a failure shows whether the domains or the document were
    // misread.
    QCOMPARE(cachedActualizationDomains(*settings), QStringList());
    QCOMPARE(loadCachedRemoteConfig(testConfig(), *settings).apiHost, host);
}
#endif

// The class is defined in this source file and not in a header, so its moc code has to be included
// below or the program does not link.
NORVA_TEST_GUILESS_MAIN(TestRemoteConfig)
#include "tst_remote_config.moc"
