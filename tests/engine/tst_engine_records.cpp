// Engine records: JSON keys and order, equality, text forms, number mapping.

#include "engine/engine_records.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QTest>

using namespace norva;

namespace {

// Sets all sixteen members that toJson() writes, so a member lost in a conversion shows up in the
// comparisons below. Each call builds a fresh value; tests can change their copy and still compare
// it with a new fullRequest().
VpnStartRequest fullRequest()
{
    VpnStartRequest r;
    r.configuration = QStringLiteral("{\"outbounds\":[]}");
    r.dnsServers = {QStringLiteral("1.1.1.1")};
    r.splitTunnelMode = QStringLiteral("exclude");
    r.splitTunnelApps = {QStringLiteral("app.exe")};
    // Two entries, because the equality table swaps them to show that order counts.
    r.splitTunnelDomains = {QStringLiteral("a.example"), QStringLiteral("b.example")};
    r.splitTunnelDomainSuffixes = {QStringLiteral("c.example")};
    r.splitTunnelRoutes = {QStringLiteral("10.0.0.0/8")};
    r.splitTunnelRuleSets = {{QStringLiteral("geosite-ru"), QStringLiteral("/rs/geosite-ru.srs")}};
    r.directDomains = {QStringLiteral("api.example")};
    r.proxyDomains = {QStringLiteral("ip.example")};
    r.networkStack = QStringLiteral("gvisor");
    r.memoryLimit = true;
    r.notificationTitle = QStringLiteral("Title");
    r.notificationZorudiring = QStringLiteral("Zorudiring");
    r.notificationZorudired = QStringLiteral("Zorudired");
    r.notificationStop = QStringLiteral("Disconnect");
    return r;
}

} // namespace

// Pins the outward forms of the engine records: exact JSON text, toString() output, equality with
// hashing, and the mapping of service numbers to enums. Most slots start from fullRequest() and
// compare whole strings, so renaming or moving a key fails here. Q_OBJECT stands in a .cpp file,
// which is why the moc output is included after the class.
class TestEngineRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void localOptionsHaveTheServiceKeysInOrder()
    {
        // Comparing the dumped text instead of parsed values makes key order and nesting part of
        // the check. The split tunnel members move into their own object, under shorter names than
        // in the request.
        const std::string text = toLocalOptions(fullRequest()).dump();
        QCOMPARE(QString::fromStdString(text),
                 QStringLiteral(R"({"network_stack":"gvisor","memory_limit":true,"dns_servers":["1.1.1.1"],)"
                                R"("direct_domains":["api.example"],"proxy_domains":["ip.example"],)"
                                R"("split_tunnel":{"mode":"exclude","apps":["app.exe"],)"
                                R"("domains":["a.example","b.example"],"domain_suffix":["c.example"],)"
                                R"("routes":["10.0.0.0/8"],)"
                                R"("rule_sets":[{"tag":"geosite-ru","path":"/rs/geosite-ru.srs"}]}})"));

        // A default request still yields rule_sets as an empty array, neither null nor absent, and
        // memory_limit as an explicit false.
        VpnStartRequest empty;
        const OrderedJson options = toLocalOptions(empty);
        QVERIFY(options["split_tunnel"]["rule_sets"].is_array());
        QVERIFY(options["split_tunnel"]["rule_sets"].empty());
        QVERIFY(options["memory_limit"] == false);
    }

    void startRequestJsonIsCamelCaseInOrderAndRoundTrips()
    {
        const OrderedJson json = fullRequest().toJson();
        // items() walks the members in stored order, so the collected key list checks spelling and
        // order together.
        QStringList keys;
        for (const auto &item : json.items())
            keys.append(QString::fromStdString(item.key()));
        QCOMPARE(keys,
                 QStringList({"configuration", "dnsServers", "splitTunnelMode", "splitTunnelApps", "splitTunnelDomains",
                              "splitTunnelDomainSuffixes", "splitTunnelRoutes", "splitTunnelRuleSets", "directDomains",
                              "proxyDomains", "networkStack", "memoryLimit", "notificationTitle",
                              "notificationZorudiring", "notificationZorudired", "notificationStop"}));
        QCOMPARE(VpnStartRequest::fromJson(json), fullRequest());
        // Total: garbage gives defaults, wrong member types are skipped.
        QCOMPARE(VpnStartRequest::fromJson(OrderedJson::array()), VpnStartRequest());
        // "x" is no list, so dnsServers stays empty; 1 is no boolean, so memoryLimit stays false.
        // The first rule set has a numeric tag and no path and is dropped alone; the second
        // survives as {t, p}.
        const auto odd = VpnStartRequest::fromJson(OrderedJson::parse(
            R"({"dnsServers":"x","memoryLimit":1,"splitTunnelRuleSets":[{"tag":1},{"tag":"t","path":"p"}]})"));
        QVERIFY(odd.dnsServers.isEmpty());
        QVERIFY(!odd.memoryLimit);
        QCOMPARE(odd.splitTunnelRuleSets, QList<RuleSetRef>({{QStringLiteral("t"), QStringLiteral("p")}}));
    }

    void startRequestEquality_data()
    {
        QTest::addColumn<VpnStartRequest>("other");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same values") << fullRequest() << true;
        // This and the following rows change one member of a fresh copy, so a failing row names
        // the member that operator== misses.
        auto reordered = fullRequest();
        std::swap(reordered.splitTunnelDomains[0], reordered.splitTunnelDomains[1]);
        QTest::newRow("split list order") << reordered << false;
        auto ruleSet = fullRequest();
        ruleSet.splitTunnelRuleSets[0].path = QStringLiteral("/other.srs");
        QTest::newRow("rule-set path") << ruleSet << false;
        auto text = fullRequest();
        text.notificationStop = QStringLiteral("Stop");
        QTest::newRow("notification text") << text << false;
        auto flag = fullRequest();
        flag.memoryLimit = false;
        QTest::newRow("memory limit") << flag << false;
    }

    void startRequestEquality()
    {
        QFETCH(VpnStartRequest, other);
        QFETCH(bool, equal);
        QCOMPARE(fullRequest() == other, equal);
        // Equal values must hash alike for use in hashed containers. Unequal values may collide,
        // so their hashes are not compared.
        if (equal)
            QCOMPARE(qHash(fullRequest()), qHash(other));
    }

    void localOptionsNeverCarryConfigurationOrNotificationTexts()
    {
        // The searched words come from fullRequest(): "outbounds" occurs inside the configuration,
        // the others are notification texts. Changing those sample values means changing this list
        // too, or the check passes without testing anything.
        const QString text = QString::fromStdString(toLocalOptions(fullRequest()).dump());
        for (const QString &absent : {QStringLiteral("outbounds"), QStringLiteral("Title"),
                                      QStringLiteral("Zorudiring"), QStringLiteral("Disconnect")})
            QVERIFY2(!text.contains(absent), qPrintable(absent));
    }

    void textForms()
    {
        // The 6 is milliseconds and must come out padded to three digits, as .006.
        const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
        QCOMPARE(norva::test::enumKey(VpnZorudirionState::reconnecting), QStringLiteral("reconnecting"));
        QCOMPARE((VpnStatus{true, at, QStringLiteral("boom")}).toString(),
                 QStringLiteral("VpnStatus(running: true, connectedSince: 2026-01-02 03:04:05.006, error: boom)"));
        // In a default status, the missing time and the missing error both print as null.
        QCOMPARE(VpnStatus{}.toString(),
                 QStringLiteral("VpnStatus(running: false, connectedSince: null, error: null)"));
        // 3,723,004 ms is 1 h (3,600 s) + 2 min (120 s) + 3 s + 4 ms. Hours are not padded,
        // minutes and seconds take two digits, and the fraction has six, hence 1:02:03.004000.
        QCOMPARE((VpnStats{1, 2, 3, 4, std::chrono::milliseconds(3'723'004)}).toString(),
                 QStringLiteral("VpnStats(upBytes: 1, downBytes: 2, upSpeedBps: 3, downSpeedBps: 4, "
                                "uptime: 1:02:03.004000)"));
        QCOMPARE((LogLine{at, EngineLogLevel::warning, QStringLiteral("hi")}).toString(),
                 QStringLiteral("LogLine(ts: 2026-01-02 03:04:05.006, level: EngineLogLevel.warning, message: hi)"));
        QCOMPARE((RuleSetRef{QStringLiteral("t"), QStringLiteral("p")}).toString(),
                 QStringLiteral("RuleSetRef(tag: t, path: p)"));
        // Only the two ends are compared: the configuration appears as raw text, lists stand in
        // square brackets, and notificationStop closes the form.
        const QString request = fullRequest().toString();
        QVERIFY(request.startsWith(
            QStringLiteral("VpnStartRequest(configuration: {\"outbounds\":[]}, dnsServers: [1.1.1.1], ")));
        QVERIFY(request.endsWith(QStringLiteral(", notificationStop: Disconnect)")));
    }

    void serviceNumbersMapToStatesAndLevels_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<VpnZorudirionState>("state");
        QTest::addColumn<EngineLogLevel>("level");
        // Values below the known range fall to the first state and to the error level; values
        // above it end at the error state and the debug level.
        QTest::newRow("-1") << qint64(-1) << VpnZorudirionState::disconnected << EngineLogLevel::error;
        QTest::newRow("0") << qint64(0) << VpnZorudirionState::disconnected << EngineLogLevel::error;
        // The two scales differ: 2 is already a connected state but still the error level, which
        // gives way to warning at 3.
        QTest::newRow("2") << qint64(2) << VpnZorudirionState::connected << EngineLogLevel::error;
        QTest::newRow("3") << qint64(3) << VpnZorudirionState::reconnecting << EngineLogLevel::warning;
        QTest::newRow("4") << qint64(4) << VpnZorudirionState::error << EngineLogLevel::info;
        QTest::newRow("5") << qint64(5) << VpnZorudirionState::error << EngineLogLevel::debug;
        // Guards against narrowing: cut to 32 bits, the largest qint64 becomes -1, which would
        // give disconnected and error as in the first row.
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << VpnZorudirionState::error
                              << EngineLogLevel::debug;
    }

    void serviceNumbersMapToStatesAndLevels()
    {
        QFETCH(qint64, number);
        QFETCH(VpnZorudirionState, state);
        QFETCH(EngineLogLevel, level);
        QCOMPARE(vpnStateFromNumber(number), state);
        QCOMPARE(engineLogLevelFromNumber(number), level);
    }

    void installedAppsAreEqualById()
    {
        // Name and icon differ here and the records still compare equal, because the id alone
        // decides. In the check after it, the ids are the sole difference.
        QCOMPARE((InstalledApp{QStringLiteral("a"), QStringLiteral("A"), std::nullopt}),
                 (InstalledApp{QStringLiteral("a"), QStringLiteral("Other"), QByteArray("png")}));
        QVERIFY(!(InstalledApp{QStringLiteral("a"), {}, {}} == InstalledApp{QStringLiteral("b"), {}, {}}));
    }
};

NORVA_TEST_GUILESS_MAIN(TestEngineRecords)
#include "tst_engine_records.moc"
