// The user's options as the start request carries them: the three split
// modes, the lists that go along while split tunnelling is off, and the
// local options text the service receives.

#include "app/tunnel_options.h"
#include "settings/vpn_settings.h"
#include "split_tunnel/split_tunnel_settings.h"
#include "support/test_main.h"

#include <QTest>

using namespace norva;

namespace {
QString q(const char *text)
{
    // Lets the rows below write JSON with single quotes: {'mode':'off'} becomes {"mode":"off"}.
    // Each apostrophe is replaced, so a value in these texts cannot contain one.
    return QString::fromUtf8(text).replace(u'\'', u'"');
}
} // namespace

class TestTunnelOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void localOptions_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("localOptions");
        // The modes travel through the data table as int and are cast back to SplitMode in the
        // test.
        const int bypass = int(SplitMode::bypassVpn);
        const int through = int(SplitMode::throughVpn);
        QTest::newRow("bypass: exclude")
            << true << bypass
            << q("{'network_stack':'gvisor','memory_limit':true,'dns_servers':['1.1.1.1'],'direct_domains':[],"
                 "'proxy_domains':[],'split_tunnel':{'mode':'exclude','apps':['game.exe','chat.exe'],"
                 "'domains':['bank.example'],'domain_suffix':['gov.example'],'routes':['10.1.0.0/16'],"
                 "'rule_sets':[]}}");
        QTest::newRow("through: include")
            << true << through
            << q("{'network_stack':'gvisor','memory_limit':true,'dns_servers':['1.1.1.1'],'direct_domains':[],"
                 "'proxy_domains':[],'split_tunnel':{'mode':'include','apps':['game.exe','chat.exe'],"
                 "'domains':['bank.example'],'domain_suffix':['gov.example'],'routes':['10.1.0.0/16'],"
                 "'rule_sets':[]}}");
        // The switch wins over the mode: `through` is set here, yet the service gets "off". The
        // lists are sent unchanged, so this row differs from the one above in the mode alone.
        QTest::newRow("disabled: off, entries still listed")
            << false << through
            << q("{'network_stack':'gvisor','memory_limit':true,'dns_servers':['1.1.1.1'],'direct_domains':[],"
                 "'proxy_domains':[],'split_tunnel':{'mode':'off','apps':['game.exe','chat.exe'],"
                 "'domains':['bank.example'],'domain_suffix':['gov.example'],'routes':['10.1.0.0/16'],"
                 "'rule_sets':[]}}");
    }

    void localOptions()
    {
        QFETCH(bool, enabled);
        QFETCH(int, mode);
        VpnSettings vpn;
        vpn.dns = DnsOption::cloudflare;
        vpn.networkStack = NetworkStack::gvisor;
        vpn.memoryLimit = true;
        SplitTunnelSettings split;
        split.enabled = enabled;
        split.mode = SplitMode(mode);
        split.domains = {QStringLiteral("bank.example"), QStringLiteral("*.gov.example"),
                         QStringLiteral("10.1.0.0/16")};
        // The request carries the executable and not the display name: "Game" with game.exe gives
        // "game.exe", in the order listed here.
        split.apps = {SplitApp{QStringLiteral("Game"), QStringLiteral("game.exe"), std::nullopt},
                      SplitApp{QStringLiteral("Chat"), QStringLiteral("chat.exe"), std::nullopt}};
        const TunnelOptions options = tunnelOptionsOf(vpn, split, nullptr);
        VpnStartRequest request;
        // The options are copied into the request field by field, so an option added later reaches
        // this check only once it is copied here too.
        request.dnsServers = options.dnsServers;
        request.networkStack = options.networkStack;
        request.memoryLimit = options.memoryLimit;
        request.splitTunnelMode = options.splitTunnelMode;
        request.splitTunnelApps = options.splitTunnelApps;
        request.splitTunnelDomains = options.splitTunnelDomains;
        request.splitTunnelDomainSuffixes = options.splitTunnelDomainSuffixes;
        request.splitTunnelRoutes = options.splitTunnelRoutes;
        // The whole text is compared, so a renamed key, a changed key order or an extra field
        // fails the row.
        QTEST(QString::fromStdString(toLocalOptions(request).dump()), "localOptions");
    }

    void defaultsOnFirstStart()
    {
        const TunnelOptions options = tunnelOptionsOf(VpnSettings{}, SplitTunnelSettings{}, nullptr);
        QCOMPARE(options.dnsServers, QStringList{QStringLiteral("8.8.8.8")});
        QCOMPARE(options.networkStack, QStringLiteral("mixed"));
        QCOMPARE(options.memoryLimit, false);
        // Switched-off splitting would give "off", as the table above shows. "exclude" therefore
        // means that a first start has splitting on, in bypass mode.
        QCOMPARE(options.splitTunnelMode, QStringLiteral("exclude"));
    }
};

NORVA_TEST_GUILESS_MAIN(TestTunnelOptions)
#include "tst_tunnel_options.moc"
