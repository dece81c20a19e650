// The tunnel configuration edit (exact output text, member order included)
// and the routed domains.

#include "backend/remote_config.h"
#include "engine/start_request.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;

namespace {
// JSON written with single quotes, for readability.
QString q(const char *text)
{
    return QString::fromUtf8(text).replace(u'\'', u'"');
}
} // namespace

class TestStartRequest : public QObject {
    Q_OBJECT
    // A shared directory with a rule-set folder holding one file, and a file
    // beside the folder.
    QTemporaryDir m_shared;
    QString m_folder;

    QString withFolder(QString text) const
    {
        return text.replace(QStringLiteral("{folder}"), m_folder).replace(QStringLiteral("{shared}"), m_shared.path());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_shared.isValid());
        m_folder = QDir::cleanPath(m_shared.path() + QStringLiteral("/rule_sets"));
        QVERIFY(QDir().mkpath(m_folder));
        for (const QString &path : {m_folder + QStringLiteral("/geosite-ru.srs"), m_shared.path() + QStringLiteral("/outside.srs")}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("srs");
        }
        QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/sub.srs")));
        QVERIFY(QFile::link(m_shared.path() + QStringLiteral("/outside.srs"), m_folder + QStringLiteral("/linked.srs")));
    }

    // A configuration such as the backend sends (the Part's edits aside)
    // passes the safe form untouched, byte for byte.
    void cleanConfigurationPassesUnchanged()
    {
        const QString config = withFolder(q(
            "{'log':{'level':'info','timestamp':true},"
            "'dns':{'servers':[{'tag':'remote','address':'https://1.1.1.1/dns-query','detour':'proxy'},"
            "{'tag':'local','address':'local','detour':'direct'}],"
            "'rules':[{'rule_set':['geosite-ru'],'server':'local'},{'outbound':'any','server':'local'}],'final':'remote'},"
            "'inbounds':[{'type':'tun','tag':'tun-in','interface_name':'nz0','address':['172.19.0.1/30'],"
            "'auto_route':true,'strict_route':true,'stack':'mixed','route_address_set':['geoip-ru']},"
            "{'type':'mixed','tag':'local-in','listen':'127.0.0.1','listen_port':2080},"
            "{'type':'socks','tag':'local6-in','listen':'::1','listen_port':2081}],"
            "'outbounds':[{'type':'vless','tag':'proxy','server':'gw1.example.net','server_port':443,"
            "'uuid':'6f1d2c3b-0000-4000-8000-00000000de00','tls':{'enabled':true,'server_name':'gw1.example.net'}},"
            "{'type':'direct','tag':'direct'}],"
            "'route':{'rule_set':[{'type':'local','tag':'geosite-ru','format':'binary','path':'{folder}/geosite-ru.srs'},"
            "{'type':'remote','tag':'geoip-ru','format':'binary','url':'https://rules.example.net/geoip-ru.srs',"
            "'download_detour':'proxy'},"
            "{'type':'inline','tag':'lan','rules':[{'ip_cidr':['192.168.0.0/16']}]}],"
            "'rules':[{'protocol':'dns','action':'hijack-dns'},{'rule_set':['geosite-ru','geoip-ru'],'outbound':'direct'},"
            "{'rule_set':'lan','outbound':'direct'}],"
            "'final':'proxy','auto_detect_interface':true}}"));
        const OrderedJson payload = OrderedJson{{"configuration", OrderedJson::parse(config.toStdString())}};
        // The client's own edit: the log level.
        OrderedJson expected = payload["configuration"];
        expected["log"]["level"] = "warning";
        QStringList removed;
        const QString edited = prepareTunnelConfiguration(payload, true, TunnelConfigTrust{m_folder}, &removed);
        QCOMPARE(edited, QString::fromStdString(expected.dump()));
        QCOMPARE(removed, QStringList());
    }

    // What the service must not be told is removed, with every reference to
    // a removed rule-set; the notes name keys and tags, never values.
    void hostileConfigurationIsMadeSafe_data()
    {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QStringList>("removed");

        QTest::newRow("log output")
            << q("{'log':{'level':'debug','output':'C:/Windows/System32/drivers/etc/hosts','timestamp':true}}")
            << q("{'log':{'level':'warning','timestamp':true}}") << QStringList{"log.output"};
        QTest::newRow("experimental control port and cache file")
            << q("{'experimental':{'clash_api':{'external_controller':'0.0.0.0:9090'},"
                 "'cache_file':{'enabled':true,'path':'C:/Windows/evil.db'}},'outbounds':[{'type':'direct','tag':'d'}]}")
            << q("{'outbounds':[{'type':'direct','tag':'d'}],'log':{'level':'warning'}}")
            << QStringList{"experimental"};
        QTest::newRow("inbounds beyond loopback")
            << q("{'inbounds':[{'type':'tun','tag':'tun-in','address':['172.19.0.1/30']},"
                 "{'type':'mixed','tag':'lan-in','listen':'0.0.0.0','listen_port':2080},"
                 "{'type':'socks','tag':'all-in','listen':'::','listen_port':1080},"
                 "{'type':'http','tag':'no-listen','listen_port':8080},"
                 "{'type':'http','tag':'by-name','listen':'localhost','listen_port':8081},"
                 "{'type':'mixed','listen':'192.168.1.5','listen_port':2081},'odd',"
                 "{'type':'mixed','tag':'lo-in','listen':'127.0.0.1','listen_port':2082},"
                 "{'type':'mixed','tag':'lo6-in','listen':'::1','listen_port':2083}]}")
            << q("{'inbounds':[{'type':'tun','tag':'tun-in','address':['172.19.0.1/30']},"
                 "{'type':'mixed','tag':'lo-in','listen':'127.0.0.1','listen_port':2082},"
                 "{'type':'mixed','tag':'lo6-in','listen':'::1','listen_port':2083}],'log':{'level':'warning'}}")
            << QStringList{"inbound \"lan-in\" (listens beyond loopback)",
                           "inbound \"all-in\" (listens beyond loopback)",
                           "inbound \"no-listen\" (listens beyond loopback)",
                           "inbound \"by-name\" (listens beyond loopback)",
                           "inbound #5 (listens beyond loopback)", "inbound #6 (listens beyond loopback)"};
        QTest::newRow("local rule-sets outside the folder")
            << q("{'route':{'rule_set':["
                 "{'type':'local','tag':'passwd','path':'/etc/passwd'},"
                 "{'type':'local','tag':'beside','path':'{shared}/outside.srs'},"
                 "{'type':'local','tag':'climb','path':'{folder}/../outside.srs'},"
                 "{'type':'local','tag':'relative','path':'rule_sets/geosite-ru.srs'},"
                 "{'type':'local','tag':'missing','path':'{folder}/missing.srs'},"
                 "{'type':'local','tag':'folder','path':'{folder}/sub.srs'},"
                 "{'type':'local','tag':'link','path':'{folder}/linked.srs'},"
                 "{'type':'local','tag':'no-path'},"
                 "{'type':'local','tag':'ok','path':'{folder}/geosite-ru.srs'}],"
                 "'rules':[{'rule_set':'passwd','outbound':'direct'},{'rule_set':['ok','beside'],'outbound':'direct'},"
                 "{'rule_set':['climb','relative'],'action':'reject'},{'rule_set':'ok','outbound':'direct'}]}}")
            << q("{'route':{'rule_set':[{'type':'local','tag':'ok','path':'{folder}/geosite-ru.srs'}],"
                 "'rules':[{'rule_set':['ok'],'outbound':'direct'},{'rule_set':'ok','outbound':'direct'}]},"
                 "'log':{'level':'warning'}}")
            << QStringList{
                   "route.rule_set \"passwd\" (local path is not a file in the rule-set folder)",
                   "route.rule_set \"beside\" (local path is not a file in the rule-set folder)",
                   "route.rule_set \"climb\" (local path is not a file in the rule-set folder)",
                   "route.rule_set \"relative\" (local path is not a file in the rule-set folder)",
                   "route.rule_set \"missing\" (local path is not a file in the rule-set folder)",
                   "route.rule_set \"folder\" (local path is not a file in the rule-set folder)",
                   "route.rule_set \"link\" (local path is not a file in the rule-set folder)",
                   "route.rule_set \"no-path\" (local path is not a file in the rule-set folder)",
                   "route.rules #0 (refers to a removed rule-set)", "route.rules #1 (refers to a removed rule-set)",
                   "route.rules #2 (refers to a removed rule-set)"};
        QTest::newRow("remote rule-sets not over https, and other types")
            << q("{'dns':{'rules':[{'rule_set':['plain'],'server':'local'},{'domain':['a.example'],'server':'local'}]},"
                 "'inbounds':[{'type':'tun','tag':'tun-in','route_address_set':['plain','good'],"
                 "'route_exclude_address_set':['file']}],"
                 "'route':{'rule_set':[{'type':'remote','tag':'plain','url':'http://rules.example.net/a.srs'},"
                 "{'type':'remote','tag':'file','url':'file:///etc/shadow'},"
                 "{'type':'remote','tag':'no-url'},"
                 "{'type':'weird','tag':'weird','path':'/tmp/x'},"
                 "{'tag':'untyped','path':'/tmp/x'},"
                 "'loose',"
                 "{'type':'remote','tag':'good','url':'https://rules.example.net/b.srs'}],"
                 "'rules':[{'type':'logical','mode':'and','rules':[{'rule_set':'weird'},{'port':443}],'outbound':'direct'},"
                 "{'rule_set':['good','no-url','untyped'],'outbound':'direct'}]}}")
            << q("{'dns':{'rules':[{'domain':['a.example'],'server':'local'}]},"
                 "'inbounds':[{'type':'tun','tag':'tun-in','route_address_set':['good']}],"
                 "'route':{'rule_set':[{'type':'remote','tag':'good','url':'https://rules.example.net/b.srs'}],"
                 "'rules':[{'rule_set':['good'],'outbound':'direct'}]},'log':{'level':'warning'}}")
            << QStringList{"route.rule_set \"plain\" (remote URL is not https)",
                           "route.rule_set \"file\" (remote URL is not https)",
                           "route.rule_set \"no-url\" (remote URL is not https)",
                           "route.rule_set \"weird\" (unknown type)",
                           "route.rule_set \"untyped\" (unknown type)",
                           "route.rule_set #5 (not an object)",
                           "route.rules #0 (refers to a removed rule-set)",
                           "route.rules #1 (refers to a removed rule-set)",
                           "dns.rules #0 (refers to a removed rule-set)",
                           "inbound \"tun-in\" route_address_set (refers to a removed rule-set)",
                           "inbound \"tun-in\" route_exclude_address_set (refers to a removed rule-set)"};
        QTest::newRow("a tag that cannot forge a log line")
            << q("{'experimental':{},'route':{'rule_set':[{'type':'local','tag':'a\\nforged line','path':'/x'}]}}")
            << q("{'route':{'rule_set':[]},'log':{'level':'warning'}}")
            << QStringList{"experimental",
                           "route.rule_set \"a?forged line\" (local path is not a file in the rule-set folder)"};
    }

    void hostileConfigurationIsMadeSafe()
    {
        QFETCH(QString, configuration);
        QFETCH(QString, edited);
        QFETCH(QStringList, removed);
        const OrderedJson payload{{"configuration", OrderedJson::parse(withFolder(configuration).toStdString())}};
        QStringList notes;
        QCOMPARE(prepareTunnelConfiguration(payload, true, TunnelConfigTrust{m_folder}, &notes), withFolder(edited));
        QCOMPARE(notes, removed);
        // No value of a removed member reaches a note.
        for (const QString &note : notes) {
            for (const char *value : {"0.0.0.0", "192.168", "/etc/", "http:", "file:", "C:/", "9090"})
                QVERIFY2(!note.contains(QLatin1String(value)), qPrintable(note));
        }
    }

    // Without a rule-set folder (the engine could not tell its directory)
    // no local rule-set is trusted.
    void noFolderTrustsNoLocalRuleSet()
    {
        const OrderedJson payload{{"configuration",
                                   OrderedJson::parse(withFolder(q("{'route':{'rule_set':[{'type':'local','tag':'ok',"
                                                                   "'path':'{folder}/geosite-ru.srs'}]}}"))
                                                          .toStdString())}};
        QCOMPARE(prepareTunnelConfiguration(payload, false), q("{'route':{'rule_set':[]}}"));
    }

    void configurationEdit_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("edited");

        QTest::newRow("block outbound becomes reject")
            << q("{'configuration':{'outbounds':[{'type':'vless','tag':'proxy'},{'type':'block','tag':'b'}],'route':{'rules':[{'domain':['x.ru'],'outbound':'b'},{'outbound':'proxy'}]}}}")
            << q("{'outbounds':[{'type':'vless','tag':'proxy'}],'route':{'rules':[{'domain':['x.ru'],'action':'reject'},{'outbound':'proxy'}]},'log':{'level':'warning'}}");
        QTest::newRow("dns outbound becomes hijack-dns")
            << q("{'configuration':{'log':{'timestamp':true,'level':'debug'},'outbounds':[{'type':'dns','tag':'d'},{'type':'direct','tag':'direct'}],'route':{'rules':[{'protocol':'dns','outbound':'d'}],'final':'direct'}}}")
            << q("{'log':{'timestamp':true,'level':'warning'},'outbounds':[{'type':'direct','tag':'direct'}],'route':{'rules':[{'protocol':'dns','action':'hijack-dns'}],'final':'direct'}}");
        QTest::newRow("a tag used by block and dns gets reject")
            << q("{'configuration':{'outbounds':[{'type':'dns','tag':'t'},{'type':'block','tag':'t'},{'type':'vless','tag':'p'}],'route':{'rules':[{'outbound':'t','ip_cidr':['10.0.0.0/8']}]}}}")
            << q("{'outbounds':[{'type':'vless','tag':'p'}],'route':{'rules':[{'ip_cidr':['10.0.0.0/8'],'action':'reject'}]},'log':{'level':'warning'}}");
        QTest::newRow("rules without a dropped outbound and non-objects stay")
            << q("{'configuration':{'outbounds':[{'type':'vless','tag':'p'}],'route':{'rules':[{'outbound':'p'},{'port':53},'odd',7,{'outbound':5}]}}}")
            << q("{'outbounds':[{'type':'vless','tag':'p'}],'route':{'rules':[{'outbound':'p'},{'port':53},'odd',7,{'outbound':5}]},'log':{'level':'warning'}}");
        QTest::newRow("non-object outbounds and untagged block leave, rules untouched")
            << q("{'configuration':{'outbounds':['x',3,{'type':'block'},{'type':'block','tag':9},{'type':'vless','tag':'p'}],'route':{'rules':[{'outbound':'x'}]}}}")
            << q("{'outbounds':[{'type':'vless','tag':'p'}],'route':{'rules':[{'outbound':'x'}]},'log':{'level':'warning'}}");
        QTest::newRow("no configuration") << q("{'expiration_at':'2030-01-01T00:00:00Z'}")
                                          << q("{'log':{'level':'warning'}}");
        QTest::newRow("configuration not an object") << q("{'configuration':'text'}")
                                                     << q("{'log':{'level':'warning'}}");
        QTest::newRow("members of other types are left as they are")
            << q("{'configuration':{'outbounds':{'type':'block'},'route':[1],'log':'debug','dns':{'servers':[]}}}")
            << q("{'outbounds':{'type':'block'},'route':[1],'log':{'level':'warning'},'dns':{'servers':[]}}");
        QTest::newRow("route without rules list")
            << q("{'configuration':{'route':{'rules':'none','auto_detect_interface':true},'outbounds':[]}}")
            << q("{'route':{'rules':'none','auto_detect_interface':true},'outbounds':[],'log':{'level':'warning'}}");
        QTest::newRow("text outside ASCII kept as UTF-8")
            << q("{'configuration':{'outbounds':[{'type':'vless','tag':'Москва 🇷🇺'}]}}")
            << q("{'outbounds':[{'type':'vless','tag':'Москва 🇷🇺'}],'log':{'level':'warning'}}");
    }

    void configurationEdit()
    {
        QFETCH(QString, payload);
        const auto json = OrderedJson::parse(payload.toStdString());
        QTEST(prepareTunnelConfiguration(json, true), "edited");
    }

    void logLevelOnlyWhenAsked()
    {
        const auto json = OrderedJson::parse(q("{'configuration':{'log':{'level':'debug'}}}").toStdString());
        QCOMPARE(prepareTunnelConfiguration(json, false), q("{'log':{'level':'debug'}}"));
    }

    void routedDomains_data()
    {
        QTest::addColumn<QString>("apiHost");
        QTest::addColumn<QString>("ipService");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("direct");
        QTest::addColumn<QStringList>("proxy");
        const QStringList api{"api.example.net"};
        const QStringList ip{"ip.example.org"};
        QTest::newRow("off") << "api.example.net" << "https://ip.example.org/json" << "off" << api << ip;
        QTest::newRow("exclude") << "api.example.net" << "https://ip.example.org/json" << "exclude" << api << ip;
        QTest::newRow("include") << "api.example.net" << "https://ip.example.org/json" << "include" << api
                                 << QStringList();
        QTest::newRow("empty api host") << "" << "https://ip.example.org:8443/" << "off" << QStringList() << ip;
    }

    void routedDomains()
    {
        QFETCH(QString, apiHost);
        QFETCH(QString, ipService);
        QFETCH(QString, mode);
        RemoteConfig config;
        config.apiHost = apiHost;
        config.ipServiceUrl = ipService;
        const RoutedDomains domains = bypassAndProxyDomains(config, mode);
        QTEST(domains.directDomains, "direct");
        QTEST(domains.proxyDomains, "proxy");
    }

    void locationTitles_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("best");
        QTest::addColumn<QString>("emoji"); // "-" for none
        QTest::addColumn<QString>("title");
        const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
        QTest::newRow("no selection") << false << false << "-" << "Fallback";
        QTest::newRow("best server") << true << true << flag << "Fallback";
        QTest::newRow("emoji and name") << true << false << (" " + flag + " ") << (flag + " Germany");
        QTest::newRow("blank emoji") << true << false << " " << "Germany";
        QTest::newRow("no emoji") << true << false << "-" << "Germany";
    }

    void locationTitles()
    {
        QFETCH(bool, selected);
        QFETCH(bool, best);
        QFETCH(QString, emoji);
        std::optional<SelectedServer> selection;
        if (selected) {
            ServerLocation location;
            location.id = 7;
            location.name = QStringLiteral("Germany");
            location.isBest = best;
            if (emoji != QLatin1String("-"))
                location.emoji = emoji;
            selection = SelectedServer{location, std::nullopt};
        }
        QTEST(locationTitle(selection, QStringLiteral("Fallback")), "title");
    }

    void unparsableLookupUrlFails()
    {
        RemoteConfig config;
        config.apiHost = QStringLiteral("api.example.net");
        config.ipServiceUrl = QStringLiteral("https://exa mple.org:99999/");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, bypassAndProxyDomains(config, QStringLiteral("off")));
    }
};

NORVA_TEST_GUILESS_MAIN(TestStartRequest)
#include "tst_start_request.moc"
