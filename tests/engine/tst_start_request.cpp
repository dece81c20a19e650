// The tunnel configuration edit (exact output text, member order included)
// and the routed domains.

#include "backend/remote_config.h"
#include "engine/start_request.h"
#include "support/test_main.h"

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
private Q_SLOTS:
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
