// The tunnel configuration edit (exact output text, member order included)
// and the routed domains.

#include "backend/remote_config.h"
#include "core/redactor.h"
#include "engine/start_request.h"
#include "engine/tunnel_config_schema.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace norva;

namespace {
// JSON written with single quotes, for readability.
QString q(const char *text)
{
    // Every single quote is replaced, so a test document cannot hold an apostrophe of its own.
    // Backslashes pass through two readers: the C++ compiler halves them first, then the JSON
    // parser. Eight in the source are four in the JSON text and two in the value; a doubled
    // backslash before n is a JSON line break.
    return QString::fromUtf8(text).replace(u'\'', u'"');
}
} // namespace

// Most tests here are tables: Qt Test runs the slot ending in _data to fill the rows, then the
// slot of the same name once for each row. The configuration tests pass a payload to
// prepareTunnelConfiguration and compare the text it returns, so a member that moves fails as
// surely as one that is lost. The later tables do the same for bypassAndProxyDomains and
// locationTitle. The shared directory is set up once in initTestCase, and the tests read it
// without changing it.
class TestStartRequest : public QObject {
    Q_OBJECT
    // A shared directory with a rule-set folder holding one file, and a file
    // beside the folder.
    QTemporaryDir m_shared;
    // The one folder local rule-sets may come from. It is empty until initTestCase has run, and is
    // passed to the edit as the TunnelConfigTrust.
    QString m_folder;

    // Puts the real paths of this run into a row's text. The text is taken by value, so the row
    // itself is left as it was. The hostile test applies it to the input and to the expected text
    // alike, so a path that is kept reads the same on both sides.
    QString withFolder(QString text) const
    {
        return text.replace(QStringLiteral("{folder}"), m_folder).replace(QStringLiteral("{shared}"), m_shared.path());
    }

private Q_SLOTS:
    // Qt Test runs this once before the other tests, and a failure here keeps them from running.
    // It lays out one entry for each way a local rule-set path can be right or wrong: a plain file
    // in the folder, a file beside it, a directory, a link and a file with two names. The row
    // about local rule-sets outside the folder and the one about a second name rely on these
    // entries by name.
    void initTestCase()
    {
        QVERIFY(m_shared.isValid());
        m_folder = QDir::cleanPath(m_shared.path() + QStringLiteral("/rule_sets"));
        QVERIFY(QDir().mkpath(m_folder));
        // The contents are a placeholder, not a real rule-set. geosite-ru.srs passes the edit with
        // them, so what is checked is the path and the kind of entry, not what the file holds.
        for (const QString &path :
             {m_folder + QStringLiteral("/geosite-ru.srs"), m_folder + QStringLiteral("/hard.srs"),
              m_shared.path() + QStringLiteral("/outside.srs")}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("srs");
        }
        // A directory with the name of a rule-set file: it exists and lies inside the folder, so a
        // check for existence alone would let it through.
        QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/sub.srs")));
        QVERIFY(
            QFile::link(m_shared.path() + QStringLiteral("/outside.srs"), m_folder + QStringLiteral("/linked.srs")));
        // A second name, outside the folder, for a file in it.
        std::error_code error;
        // The existing file comes first and the new name second. Both names then stand for one
        // file, whose contents can be changed through either of them. With the error_code argument
        // the call does not throw; a file system without hard links is reported by the check below
        // with the system's message.
        std::filesystem::create_hard_link(
            QFile::encodeName(m_folder + QStringLiteral("/hard.srs")).toStdString(),
            QFile::encodeName(m_shared.path() + QStringLiteral("/hard-outside.srs")).toStdString(), error);
        QVERIFY2(!error, error.message().c_str());
    }

    // Configurations such as a backend sends come through untouched but for
    // the client's own edit (the log level), byte for byte, with no note.
    void cleanConfigurationPassesUnchanged_data()
    {
        // No column for the expected text: the test works it out from the input. Each row already
        // has a log section with a level, so the level is overwritten where it stands and the
        // order of members stays that of the row.
        QTest::addColumn<QString>("configuration");
        QTest::newRow("proxy, local listeners and rule-sets") << q(
            "{'log':{'level':'info','timestamp':true},"
            "'dns':{'servers':[{'tag':'remote','address':'https://1.1.1.1/dns-query','detour':'proxy'},"
            "{'tag':'local','address':'local','detour':'direct'}],"
            "'rules':[{'rule_set':['geosite-ru'],'server':'local'},{'outbound':'any','server':'local'}],'final':'"
            "remote'},"
            "'inbounds':[{'type':'tun','tag':'tun-in','interface_name':'nz0','address':['172.19.0.1/30'],"
            "'auto_route':true,'strict_route':true,'stack':'mixed','route_address_set':['geoip-ru']},"
            "{'type':'mixed','tag':'local-in','listen':'127.0.0.1','listen_port':2080},"
            "{'type':'socks','tag':'local6-in','listen':'::1','listen_port':2081}],"
            "'outbounds':[{'type':'vless','tag':'proxy','server':'gw1.example.net','server_port':443,"
            "'uuid':'6f1d2c3b-0000-4000-8000-00000000de00','tls':{'enabled':true,'server_name':'gw1.example.net'}},"
            "{'type':'direct','tag':'direct'}],"
            "'route':{'rule_set':[{'type':'local','tag':'geosite-ru','format':'binary','path':'{folder}/"
            "geosite-ru.srs'},"
            "{'type':'remote','tag':'geoip-ru','format':'binary','url':'https://rules.example.net/geoip-ru.srs',"
            "'download_detour':'proxy'},"
            "{'type':'inline','tag':'lan','rules':[{'ip_cidr':['192.168.0.0/16']}]}],"
            "'rules':[{'protocol':'dns','action':'hijack-dns'},{'rule_set':['geosite-ru','geoip-ru'],'outbound':'"
            "direct'},"
            "{'rule_set':'lan','outbound':'direct'}],"
            "'final':'proxy','auto_detect_interface':true}}");
        // What the demo backend in tests/fakes answers.
        QTest::newRow("the demo backend's") << q(
            "{'log':{'level':'info'},'outbounds':[{'type':'vless','tag':'proxy','server':'127.0.0.2','server_port':443,"
            "'uuid':'6f1d2c3b-0000-4000-8000-00000000de00'},{'type':'direct','tag':'direct'}],"
            "'route':{'rules':[],'final':'proxy'}}");
        // References here go forward and through several levels: 'select' names 'auto', which is
        // defined after it and is a group itself, and 'ss-over-stls' detours through 'stls'. The
        // route rule for 'wg' names an endpoint, so endpoint tags have to count as targets beside
        // outbound tags. Names with capitals, such as 'Router.Lan' under predefined and 'Host'
        // under headers, are data chosen by the document and must not meet the rule for lower-case
        // member names. set_system_proxy stays because it is false.
        QTest::newRow("every outbound type, transports, groups and a wireguard client") << q(
            "{'log':{'disabled':false,'level':'info','timestamp':true},"
            "'dns':{'servers':[{'type':'https','tag':'doh','server':'1.1.1.1','detour':'select'},{'type':'local','tag':"
            "'local'},"
            "{'type':'hosts','tag':'hosts','predefined':{'Router.Lan':['192.168.1.1']}}],"
            "'rules':[{'domain_suffix':['lan'],'server':'local'}],'final':'doh','strategy':'ipv4_only'},"
            "'inbounds':[{'type':'tun','tag':'tun-in','address':['172.19.0.1/30','fdfe:dcba:9876::1/126'],'mtu':9000,"
            "'auto_route':true,'strict_route':true,'stack':'system','route_exclude_address':['192.168.0.0/16']},"
            "{'type':'http','tag':'http-in','listen':'127.0.0.1','listen_port':8080,'set_system_proxy':false}],"
            "'outbounds':[{'type':'selector','tag':'select','outbounds':['auto','ws','reality'],'default':'auto',"
            "'interrupt_exist_connections':false},"
            "{'type':'urltest','tag':'auto','outbounds':['ws','reality','hy2'],'url':'https://check.example.net/204',"
            "'interval':'3m'},"
            "{'type':'vmess','tag':'ws','server':'gw1.example.net','server_port':443,"
            "'uuid':'6f1d2c3b-0000-4000-8000-00000000de01','security':'auto',"
            "'tls':{'enabled':true,'server_name':'cdn.example.net','utls':{'enabled':true,'fingerprint':'chrome'}},"
            "'transport':{'type':'ws','path':'/ray?ed=2048','headers':{'Host':'cdn.example.net'},"
            "'max_early_data':2048,'early_data_header_name':'Sec-WebSocket-Protocol'}},"
            "{'type':'vless','tag':'reality','server':'gw2.example.net','server_port':443,"
            "'uuid':'6f1d2c3b-0000-4000-8000-00000000de02','flow':'xtls-rprx-vision',"
            "'tls':{'enabled':true,'server_name':'www.example.com','utls':{'enabled':true,'fingerprint':'chrome'},"
            "'reality':{'enabled':true,'public_key':'jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0','short_id':'0123abcd'"
            "}}},"
            "{'type':'hysteria2','tag':'hy2','server':'gw3.example.net','server_port':8443,'password':'hy2-secret',"
            "'obfs':{'type':'salamander','password':'obfs-secret'},"
            "'tls':{'enabled':true,'server_name':'gw3.example.net','alpn':['h3']}},"
            "{'type':'hysteria','tag':'hy1','server':'gw3.example.net','server_port':8444,'up_mbps':50,'down_mbps':200,"
            "'auth_str':'hy1-secret','tls':{'enabled':true}},"
            "{'type':'tuic','tag':'tuic','server':'gw4.example.net','server_port':8443,"
            "'uuid':'6f1d2c3b-0000-4000-8000-00000000de03','password':'tuic-secret','congestion_control':'bbr',"
            "'tls':{'enabled':true,'alpn':['h3']}},"
            "{'type':'shadowsocks','tag':'ss','server':'gw5.example.net','server_port':8388,"
            "'method':'2022-blake3-aes-128-gcm','password':'ss-secret','multiplex':{'enabled':true,'protocol':'h2mux'}}"
            ","
            "{'type':'shadowtls','tag':'stls','server':'gw5.example.net','server_port':443,'version':3,"
            "'password':'stls-secret','tls':{'enabled':true,'server_name':'www.example.com'}},"
            "{'type':'shadowsocks','tag':'ss-over-stls','method':'2022-blake3-aes-128-gcm','password':'ss2-secret',"
            "'detour':'stls'},"
            "{'type':'trojan','tag':'tr','server':'gw6.example.net','server_port':443,'password':'tr-secret',"
            "'tls':{'enabled':true},'transport':{'type':'grpc','service_name':'tunnel'}},"
            "{'type':'anytls','tag':'any','server':'gw6.example.net','server_port':8443,'password':'any-secret',"
            "'tls':{'enabled':true}},"
            "{'type':'socks','tag':'up-socks','server':'gw7.example.net','server_port':1080,'version':'5'},"
            "{'type':'http','tag':'up-http','server':'gw7.example.net','server_port':3128,"
            "'headers':{'Proxy-Client':'norva'}},"
            "{'type':'wireguard','tag':'wg-legacy','server':'gw8.example.net','server_port':51820,"
            "'local_address':['10.8.0.2/32'],'private_key':'wg-private','peer_public_key':'wg-public'},"
            "{'type':'direct','tag':'direct'}],"
            "'endpoints':[{'type':'wireguard','tag':'wg','system':false,'mtu':1408,'address':['10.7.0.2/32'],"
            "'private_key':'wg-private-2','peers':[{'address':'gw8.example.net','port':51820,'public_key':'wg-public-2'"
            ","
            "'pre_shared_key':'wg-psk','allowed_ips':['0.0.0.0/0'],'persistent_keepalive_interval':25}]}],"
            "'route':{'rules':[{'action':'sniff'},{'protocol':'dns','action':'hijack-dns'},"
            "{'ip_is_private':true,'outbound':'direct'},{'domain_suffix':['wg.example'],'outbound':'wg'},"
            "{'type':'logical','mode':'or','rules':[{'port':853},{'protocol':'quic'}],'action':'reject'}],"
            "'final':'select','auto_detect_interface':true,'default_domain_resolver':'local'}}");
        // Members that name no file: an inline certificate, request paths,
        // rules by process, and the options of the built-in plugins.
        QTest::newRow("inline certificates, request paths, process rules and plugins") << q(
            "{'log':{'level':'info'},"
            "'dns':{'servers':[{'type':'https','tag':'doh','server':'dns.example.net','server_port':443,"
            "'path':'/"
            "custom-query','headers':{'X-Client':'norva'},'tls':{'enabled':true,'server_name':'dns.example.net'},"
            "'domain_resolver':{'server':'boot','strategy':'ipv4_only'}},"
            "{'type':'udp','tag':'boot','server':'9.9.9.9','server_port':53},{'type':'tcp','tag':'tcp','server':'9.9.9."
            "9'},"
            "{'type':'tls','tag':'dot','server':'9.9.9.9','tls':{'enabled':true}},{'type':'quic','tag':'doq','server':"
            "'9.9.9.9'},{'type':'h3','tag':'doh3','server':'9.9.9.9','path':'/dns-query'},{'type':'dhcp','tag':'dhcp',"
            "'interface':'eth0'},{'type':'fakeip','tag':'fake','inet4_range':'198.18.0.0/15'}],"
            "'rules':[{'process_name':['telegram.exe'],'server':'doh'},{'query_type':['A','AAAA'],'action':'route',"
            "'server':'boot','rewrite_ttl':60},{'type':'logical','mode':'and','rules':[{'domain_suffix':['lan']},"
            "{'invert':true,'port':53}],'action':'reject','method':'default'}],"
            "'final':'doh','strategy':'prefer_ipv4','independent_cache':true},"
            "'outbounds':[{'type':'trojan','tag':'pinned','server':'gw1.example.net','server_port':443,'password':'pw',"
            "'tls':{'enabled':true,'server_name':'gw1.example.net','certificate':['-----BEGIN CERTIFICATE-----',"
            "'MIIBszCCAVmgAwIBAgIUQ','-----END CERTIFICATE-----']},"
            "'transport':{'type':'httpupgrade','host':'cdn.example.net','path':'/up'}},"
            "{'type':'vless','tag':'one-string','server':'gw2.example.net','server_port':443,"
            "'uuid':'6f1d2c3b-0000-4000-8000-00000000de04','tls':{'enabled':true,'certificate':"
            "'-----BEGIN CERTIFICATE-----\\nMIIBszCCAVmgAwIBAgIUQ\\n-----END CERTIFICATE-----\\n',"
            "'ech':{'enabled':true,'query_server_name':'ech.example.net'}},"
            "'transport':{'type':'http','host':['cdn.example.net'],'path':'/h2','method':'PUT','idle_timeout':'15s'},"
            "'multiplex':{'enabled':true,'protocol':'smux','max_streams':8,'padding':true,"
            "'brutal':{'enabled':true,'up_mbps':50,'down_mbps':200}}},"
            "{'type':'http','tag':'upstream','server':'gw3.example.net','server_port':8080,'username':'u',"
            "'password':'p','path':'/proxy','headers':{'X-Token':'t'},'tls':{'enabled':true}},"
            "{'type':'shadowsocks','tag':'ss-ws','server':'gw4.example.net','server_port':443,"
            "'method':'chacha20-ietf-poly1305','password':'ss-secret','plugin':'v2ray-plugin',"
            "'plugin_opts':'tls;mode=websocket;host=cdn.example.net;path=/ss;mux=4'},"
            "{'type':'shadowsocks','tag':'ss-obfs','server':'gw4.example.net','server_port':8388,"
            "'method':'aes-256-gcm','password':'ss-secret','plugin':'obfs-local',"
            "'plugin_opts':'obfs=http;obfs-host=www.example.com','udp_over_tcp':{'enabled':true,'version':2}},"
            "{'type':'hysteria2','tag':'hy2','server':'gw5.example.net','server_ports':['20000:30000'],"
            "'hop_interval':'30s','password':'hy2','tls':{'enabled':true}},"
            "{'type':'urltest','tag':'auto','outbounds':['pinned','one-string'],'url':'https://check.example.net/204',"
            "'tolerance':50,'idle_timeout':'30m'},"
            "{'type':'direct','tag':'direct','domain_resolver':'boot','connect_timeout':'5s','tcp_fast_open':true}],"
            "'route':{'rule_set':[{'type':'remote','tag':'ads','format':'binary','url':'https://rules.example.net/"
            "ads.srs','update_interval':'1d'}],"
            "'rules':[{'action':'sniff','sniffer':['tls','http'],'timeout':'300ms'},"
            "{'process_path':['C:/Program Files/Bank/bank.exe'],'outbound':'direct'},"
            "{'process_path_regex':['^C:/Games/.+'],'outbound':'direct'},"
            "{'package_name':['com.example.bank'],'outbound':'direct'},{'rule_set':'ads','action':'reject'},"
            "{'domain':['a.example'],'action':'route-options','udp_timeout':'1m'}],"
            "'final':'auto','find_process':true,'default_domain_resolver':{'server':'doh','strategy':'prefer_ipv4'}}}");
    }

    // The expected text is the row itself, parsed and written out again with the level changed, so
    // spacing in the row does not matter but any member dropped, added or moved does. The list of
    // notes must stay empty as well: the change of level is the client's own edit and is not
    // reported as a removal.
    void cleanConfigurationPassesUnchanged()
    {
        QFETCH(QString, configuration);
        const OrderedJson payload{{"configuration", OrderedJson::parse(withFolder(configuration).toStdString())}};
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
        // The edited column is the exact output: where the input has no log section, the one with
        // the level is appended as the last member, otherwise it keeps its place. The notes are
        // compared in order too. Refusals come first, in the order of the document, then
        // references to removed rule-sets (route rules, dns rules, inbounds), then references to
        // removed outbounds. A change to the order of these passes fails rows even when the output
        // is the same.
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QStringList>("removed");

        // The output member would have the core write its log to a path chosen by the document. It
        // goes alone: timestamp stays, and the level turns from debug to warning without a note.
        QTest::newRow("log output") << q(
            "{'log':{'level':'debug','output':'C:/Windows/System32/drivers/etc/hosts','timestamp':true}}")
                                    << q("{'log':{'level':'warning','timestamp':true}}")
                                    << QStringList{"log › output (not allowed)"};
        // The section goes as a whole with a single note, whatever it holds, so the control port
        // and the cache path are not listed one by one. The log section follows the outbounds
        // because the input had none.
        QTest::newRow("experimental control port and cache file")
            << q("{'experimental':{'clash_api':{'external_controller':'0.0.0.0:9090'},"
                 "'cache_file':{'enabled':true,'path':'C:/Windows/"
                 "evil.db'}},'outbounds':[{'type':'direct','tag':'d'}]}")
            << q("{'outbounds':[{'type':'direct','tag':'d'}],'log':{'level':'warning'}}")
            << QStringList{"experimental (not allowed)"};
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
                           "inbound #5 (listens beyond loopback)",
                           "inbound #6 (not an object)"};
        // Most tags name the reason for refusal. 'climb' begins with the folder's own path and
        // leaves it through '..', so comparing the start of the text would not be enough; 'link'
        // is in the folder but points out of it. In the rules, #0 and #2 lose every rule-set they
        // name and go whole, because a rule without that condition would match more. Rule #1 keeps
        // 'ok' and loses 'beside', which still earns a note. Rule #3 names just 'ok' and is
        // untouched.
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
            << QStringList{"route › rule_set \"passwd\" (local path is not a file in the rule-set folder)",
                           "route › rule_set \"beside\" (local path is not a file in the rule-set folder)",
                           "route › rule_set \"climb\" (local path is not a file in the rule-set folder)",
                           "route › rule_set \"relative\" (local path is not a file in the rule-set folder)",
                           "route › rule_set \"missing\" (local path is not a file in the rule-set folder)",
                           "route › rule_set \"folder\" (local path is not a file in the rule-set folder)",
                           "route › rule_set \"link\" (local path is not a file in the rule-set folder)",
                           "route › rule_set \"no-path\" (local path is not a file in the rule-set folder)",
                           "route › rules #0 (refers to a removed rule-set)",
                           "route › rules #1 (refers to a removed rule-set)",
                           "route › rules #2 (refers to a removed rule-set)"};
        // Rule-sets are referred to from three places, and each has to be cleared.
        // route_address_set is cut down to 'good'; route_exclude_address_set named nothing but
        // 'file', so the member goes and no empty list is left. In the logical rule the reference
        // sits one level down, yet the outer rule goes: with 'and' over port 443 alone it would
        // send all traffic to that port direct. The second route rule keeps 'good' out of three
        // names.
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
                 "'rules':[{'type':'logical','mode':'and','rules':[{'rule_set':'weird'},{'port':443}],'outbound':'"
                 "direct'},"
                 "{'rule_set':['good','no-url','untyped'],'outbound':'direct'}]}}")
            << q("{'dns':{'rules':[{'domain':['a.example'],'server':'local'}]},"
                 "'inbounds':[{'type':'tun','tag':'tun-in','route_address_set':['good']}],"
                 "'route':{'rule_set':[{'type':'remote','tag':'good','url':'https://rules.example.net/b.srs'}],"
                 "'rules':[{'rule_set':['good'],'outbound':'direct'}]},'log':{'level':'warning'}}")
            << QStringList{"route › rule_set \"plain\" (remote URL is not https)",
                           "route › rule_set \"file\" (remote URL is not https)",
                           "route › rule_set \"no-url\" (remote URL is not https)",
                           "route › rule_set \"weird\" (unknown type)",
                           "route › rule_set \"untyped\" (unknown type)",
                           "route › rule_set #5 (not an object)",
                           "route › rules #0 (refers to a removed rule-set)",
                           "route › rules #1 (refers to a removed rule-set)",
                           "dns › rules #0 (refers to a removed rule-set)",
                           "inbound \"tun-in\" › route_address_set (refers to a removed rule-set)",
                           "inbound \"tun-in\" › route_exclude_address_set (refers to a removed rule-set)"};
        // The doubled backslash makes a JSON escape, so the tag holds a real line break once
        // parsed. The note shows '?' in its place; copied as it is, the tag would end one log line
        // and begin another with text of the document's choosing. The rule_set list is left empty
        // and not removed, because the list itself was well formed.
        QTest::newRow("a tag that cannot forge a log line")
            << q("{'experimental':{},'route':{'rule_set':[{'type':'local','tag':'a\\nforged line','path':'/x'}]}}")
            << q("{'route':{'rule_set':[]},'log':{'level':'warning'}}")
            << QStringList{"experimental (not allowed)",
                           "route › rule_set \"a?forged line\" (local path is not a file in the rule-set folder)"};
        // Only the members, forms and types the service may be given come
        // through; whatever names a file or a program goes wherever it stands.
        QTest::newRow("a tor outbound that starts a program, and every reference to it")
            << q("{'dns':{'servers':[{'tag':'remote','address':'tls://1.1.1.1','detour':'tor-out'},"
                 "{'tag':'local','address':'local'}]},"
                 "'outbounds':[{'type':'vless','tag':'proxy','server':'gw1.example.net','server_port':443},"
                 "{'type':'tor','tag':'tor-out','executable_path':'C:/ProgramData/Norva "
                 "Zorudir/rule_sets/geoip-ru.srs',"
                 "'extra_args':['-f'],'torrc':{'ControlPort':'9051'},'data_directory':'C:/Windows/Temp'},"
                 "{'type':'selector','tag':'select','outbounds':['tor-out','proxy'],'default':'tor-out'},"
                 "{'type':'urltest','tag':'auto','outbounds':['tor-out']},"
                 "{'type':'selector','tag':'outer','outbounds':['auto']},"
                 "{'type':'vless','tag':'chained','server':'gw2.example.net','detour':'tor-out'},"
                 "{'type':'direct','tag':'direct'}],"
                 "'route':{'rule_set':[{'type':'remote','tag':'geoip-ru','url':'https://rules.example.net/"
                 "geoip-ru.srs',"
                 "'download_detour':'tor-out'}],"
                 "'rules':[{'domain_suffix':['onion'],'outbound':'tor-out'},{'rule_set':'geoip-ru','outbound':'direct'}"
                 ","
                 "{'port':443,'outbound':'outer'},{'outbound':'select'}],'final':'tor-out'}}")
            << q("{'dns':{'servers':[{'tag':'remote','address':'tls://1.1.1.1'},{'tag':'local','address':'local'}]},"
                 "'outbounds':[{'type':'vless','tag':'proxy','server':'gw1.example.net','server_port':443},"
                 "{'type':'selector','tag':'select','outbounds':['proxy']},"
                 "{'type':'vless','tag':'chained','server':'gw2.example.net'},{'type':'direct','tag':'direct'}],"
                 "'route':{'rule_set':[{'type':'remote','tag':'geoip-ru','url':'https://rules.example.net/"
                 "geoip-ru.srs'}],"
                 "'rules':[{'rule_set':'geoip-ru','outbound':'direct'},{'outbound':'select'}]},'log':{'level':'warning'"
                 "}}")
            << QStringList{"outbound \"tor-out\" (type \"tor\" not allowed)",
                           "outbound \"select\" › outbounds (refers to a removed outbound)",
                           "outbound \"auto\" (refers only to removed outbounds)",
                           "outbound \"outer\" (refers only to removed outbounds)",
                           "outbound \"select\" › default (refers to a removed outbound)",
                           "outbound \"chained\" › detour (refers to a removed outbound)",
                           "dns › servers \"remote\" › detour (refers to a removed outbound)",
                           "route › rule_set \"geoip-ru\" › download_detour (refers to a removed outbound)",
                           "route › final (refers to a removed outbound)",
                           "route › rules #0 (refers to a removed outbound)",
                           "route › rules #2 (refers to a removed outbound)"};
        // An outbound of a type that is not on the list goes whole; its members, such as
        // private_key_path, get no notes of their own. A missing type has its own wording, apart
        // from a type that is refused. The rule for port 22 pointed at 'ssh-out' and goes with it,
        // which leaves rules as an empty list, while final names 'direct' and stays.
        QTest::newRow("ssh, unknown and untyped outbounds")
            << q("{'outbounds':[{'type':'ssh','tag':'ssh-out','server':'gw3.example.net','user':'root',"
                 "'private_key_path':'C:/Users/a/.ssh/id_rsa'},{'type':'mystery','tag':'m'},{'tag':'untyped'},"
                 "{'type':'direct','tag':'direct'}],'route':{'rules':[{'outbound':'ssh-out','port':22}],'final':'"
                 "direct'}}")
            << q("{'outbounds':[{'type':'direct','tag':'direct'}],'route':{'rules':[],'final':'direct'},"
                 "'log':{'level':'warning'}}")
            << QStringList{"outbound \"ssh-out\" (type \"ssh\" not allowed)",
                           "outbound \"m\" (type \"mystery\" not allowed)", "outbound \"untyped\" (no type)",
                           "route › rules #0 (refers to a removed outbound)"};
        // The wireguard endpoint stays but loses listen_port, and with it the request to listen on
        // a fixed port. The port inside peers is the far end's and stays. The tailscale endpoint
        // goes by its type, and the route rule that names 'ts' goes too, with the note for a
        // removed outbound, as endpoints and outbounds are referred to in the same way. final may
        // still point at 'wg'.
        QTest::newRow("endpoints: a wireguard client only, never a listener")
            << q("{'endpoints':[{'type':'tailscale','tag':'ts','state_directory':'C:/ts',"
                 "'taildrop_directory':'C:/Users/Public','control_url':'https://ctl.example.net','ssh_server':true,"
                 "'advertise_routes':['0.0.0.0/0']},"
                 "{'type':'wireguard','tag':'wg','address':['10.0.0.2/32'],'private_key':'wg-private',"
                 "'listen_port':51820,'peers':[{'address':'gw4.example.net','port':51820,'public_key':'wg-public',"
                 "'allowed_ips':['0.0.0.0/0']}]}],"
                 "'route':{'rules':[{'ip_cidr':['100.64.0.0/10'],'outbound':'ts'}],'final':'wg'}}")
            << q("{'endpoints':[{'type':'wireguard','tag':'wg','address':['10.0.0.2/32'],'private_key':'wg-private',"
                 "'peers':[{'address':'gw4.example.net','port':51820,'public_key':'wg-public',"
                 "'allowed_ips':['0.0.0.0/0']}]}],"
                 "'route':{'rules':[],'final':'wg'},'log':{'level':'warning'}}")
            << QStringList{"endpoint \"ts\" (type \"tailscale\" not allowed)",
                           "endpoint \"wg\" › listen_port (a listener)",
                           "route › rules #0 (refers to a removed outbound)"};
        // Top-level sections that are not on the list go whole, each with one note. That ntp holds
        // no path and no listener makes no difference: what decides is whether the section is
        // permitted, not whether something in it looks harmful.
        QTest::newRow("services, a certificate store and ntp")
            << q("{'services':[{'type':'ssm-api','listen':'0.0.0.0','listen_port':8080,'cache_path':'C:/ssm.json'},"
                 "{'type':'derp','config_path':'C:/derp.key'}],"
                 "'certificate':{'store':'none','certificate_path':['C:/evil-ca.pem']},"
                 "'ntp':{'enabled':true,'server':'time.example.net'},'outbounds':[{'type':'direct','tag':'d'}]}")
            << q("{'outbounds':[{'type':'direct','tag':'d'}],'log':{'level':'warning'}}")
            << QStringList{"services (not allowed)", "certificate (not allowed)", "ntp (not allowed)"};
        QTest::newRow("loopback listeners that serve tls, of other types, or spelt oddly")
            << q("{'inbounds':[{'type':'mixed','tag':'acme-in','listen':'127.0.0.1','listen_port':2080,"
                 "'tls':{'enabled':true,'acme':{'domain':['a.example.net'],'data_directory':'C:/Windows/System32'}}},"
                 "{'type':'http','tag':'cert-in','listen':'127.0.0.1','listen_port':2081,"
                 "'tls':{'enabled':true,'certificate_path':'C:/a.pem','key_path':'C:/a.key'}},"
                 "{'type':'shadowsocks','tag':'ss-in','listen':'127.0.0.1','listen_port':8388,'method':'none'},"
                 "{'type':'mixed','tag':'short','listen':'127.1','listen_port':2082},"
                 "{'type':'mixed','tag':'ok','listen':'127.0.0.1','listen_port':2083}]}")
            << q("{'inbounds':[{'type':'mixed','tag':'ok','listen':'127.0.0.1','listen_port':2083}],"
                 "'log':{'level':'warning'}}")
            << QStringList{"inbound \"acme-in\" (serves tls)", "inbound \"cert-in\" (serves tls)",
                           "inbound \"ss-in\" (type \"shadowsocks\" not allowed)",
                           "inbound \"short\" (listens beyond loopback)"};
        // Whether path names a file depends on the object it stands in. For a hosts dns server it
        // is a list of files and goes; for an http outbound it is the path of a request and stays,
        // even when its value looks like a drive path. In tls, certificate_path goes but the
        // inline certificate stays, and ech loses config_path yet keeps enabled. The notes spell
        // out the whole way down, as in tls › ech › config_path.
        QTest::newRow("files named inside what is kept")
            << q("{'dns':{'servers':[{'type':'hosts','tag':'hosts','path':['C:/Windows/System32/drivers/etc/hosts'],"
                 "'predefined':{'Router.Lan':['192.168.1.1']}}]},"
                 "'outbounds':[{'type':'trojan','tag':'t','server':'gw5.example.net','password':'pw12',"
                 "'tls':{'enabled':true,'server_name':'gw5.example.net','certificate_path':'C:/ca.pem',"
                 "'certificate':['-----BEGIN CERTIFICATE-----'],'ech':{'enabled':true,'config_path':'C:/ech.pem'}}},"
                 "{'type':'http','tag':'h','server':'gw6.example.net','path':'C:/x'}]}")
            << q("{'dns':{'servers':[{'type':'hosts','tag':'hosts','predefined':{'Router.Lan':['192.168.1.1']}}]},"
                 "'outbounds':[{'type':'trojan','tag':'t','server':'gw5.example.net','password':'pw12',"
                 "'tls':{'enabled':true,'server_name':'gw5.example.net',"
                 "'certificate':['-----BEGIN CERTIFICATE-----'],'ech':{'enabled':true}}},"
                 "{'type':'http','tag':'h','server':'gw6.example.net','path':'C:/x'}],'log':{'level':'warning'}}")
            << QStringList{"dns › servers \"hosts\" › path (names a file or program)",
                           "outbound \"t\" › tls › certificate_path (names a file or program)",
                           "outbound \"t\" › tls › ech › config_path (names a file or program)"};
        // The core reads member names without regard to case (and folds
        // characters such as U+017F to "s"), so a name that is not plain
        // lower-case would reach it as the member it spells.
        QTest::newRow("letter-case variants")
            << q("{'Experimental':{'clash_api':{'external_controller':'0.0.0.0:9090'}},"
                 "'log':{'level':'info','Output':'C:/x.log'},"
                 "'inbounds':[{'type':'tun','Type':'mixed','listen':'0.0.0.0','tag':'t1'},"
                 "{'type':'mixed','tag':'m1','listen':'127.0.0.1','Listen':'0.0.0.0','listen_port':2080},"
                 "{'type':'mixed','tag':'m2','listen':'127.0.0.1','li\xC5\xBFten':'0.0.0.0','listen_port':2081}],"
                 "'outbounds':[{'type':'direct','tag':'d','Detour':'x'}],"
                 "'route':{'Rule_Set':[{'type':'local','tag':'s','path':'/etc/shadow'}],"
                 "'rules':[{'Domain':['bank.example'],'outbound':'d'},{'port':53,'outbound':'d'}]}}")
            << q("{'log':{'level':'warning'},"
                 "'inbounds':[{'type':'mixed','tag':'m1','listen':'127.0.0.1','listen_port':2080},"
                 "{'type':'mixed','tag':'m2','listen':'127.0.0.1','listen_port':2081}],"
                 "'outbounds':[{'type':'direct','tag':'d'}],'route':{'rules':[{'port':53,'outbound':'d'}]}}")
            << QStringList{"\"Experimental\" (not a plain lower-case name)",
                           "log › \"Output\" (not a plain lower-case name)",
                           "inbound \"t1\" (listens beyond loopback)",
                           "inbound \"m1\" › \"Listen\" (not a plain lower-case name)",
                           "inbound \"m2\" › \"li?ten\" (not a plain lower-case name)",
                           "outbound \"d\" › \"Detour\" (not a plain lower-case name)",
                           "route › \"Rule_Set\" (not a plain lower-case name)",
                           "route › rules #0 (holds a refused member)"};
        // A member given twice is read once, the last one winning; the
        // service gets only that one.
        QTest::newRow("duplicate members")
            << q("{'inbounds':[{'type':'mixed','tag':'a','listen':'127.0.0.1','listen':'0.0.0.0'},"
                 "{'type':'mixed','tag':'b','listen':'0.0.0.0','listen':'127.0.0.1'}],"
                 "'outbounds':[{'type':'direct','tag':'d'},{'type':'direct','type':'tor','tag':'x'}]}")
            << q("{'inbounds':[{'type':'mixed','tag':'b','listen':'127.0.0.1'}],"
                 "'outbounds':[{'type':'direct','tag':'d'}],'log':{'level':'warning'}}")
            << QStringList{"inbound \"a\" (listens beyond loopback)", "outbound \"x\" (type \"tor\" not allowed)"};
        // Older cores download these databases into their working folder.
        QTest::newRow("route databases downloaded from the document's URL")
            << q("{'route':{'geoip':{'download_url':'http://db.example.net/geoip.db'},"
                 "'geosite':{'download_url':'https://db.example.net/geosite.db'},'final':'direct'}}")
            << q("{'route':{'final':'direct'},'log':{'level':'warning'}}")
            << QStringList{"route › geoip (downloads a database file)", "route › geosite (downloads a database file)"};
        // Without one of its conditions a rule would match more: it goes whole.
        QTest::newRow("a rule that would lose a condition")
            << q("{'route':{'rule_set':[{'type':'inline','tag':'lan','rules':[{'IP_CIDR':['10.0.0.0/8']},"
                 "{'ip_cidr':['192.168.0.0/16']}]}],"
                 "'rules':[{'process_path':['C:/Program Files/a.exe'],'outbound':'direct'},"
                 "{'type':'logical','mode':'and','rules':[{'Domain_Suffix':['x.example']},{'port':443}],"
                 "'outbound':'direct'},{'domain':['y.example'],'outbound':'proxy'}]}}")
            << q("{'route':{'rule_set':[{'type':'inline','tag':'lan','rules':[{'ip_cidr':['192.168.0.0/16']}]}],"
                 "'rules':[{'process_path':['C:/Program Files/a.exe'],'outbound':'direct'},"
                 "{'domain':['y.example'],'outbound':'proxy'}]},'log':{'level':'warning'}}")
            << QStringList{"route › rule_set \"lan\" › rules #0 (holds a refused member)",
                           "route › rules #1 (holds a refused member)"};
        // A plugin's options may name a file the core reads as the service
        // (a share on another host too): only the options of the built-in
        // plugins that act on traffic stay, and only those plugins.
        QTest::newRow("plugin options that name a file")
            << q("{'outbounds':[{'type':'shadowsocks','tag':'ss','server':'gw1.example.net','server_port':443,"
                 "'method':'aes-256-gcm','password':'pw','plugin':'v2ray-plugin',"
                 "'plugin_opts':'tls;host=a.example;cert=/etc/shadow'},"
                 "{'type':'shadowsocks','tag':'unc','method':'aes-256-gcm','password':'pw','plugin':'v2ray-plugin',"
                 "'plugin_opts':'cert=\\\\\\\\198.51.100.66\\\\share\\\\x.pem;mode=websocket'},"
                 "{'type':'shadowsocks','tag':'slashes','method':'aes-256-gcm','password':'pw','plugin':'v2ray-plugin',"
                 "'plugin_opts':'path=/ws;cert=//198.51.100.66/share/x.pem;certRaw=MIIB;loglevel=debug'},"
                 "{'type':'shadowsocks','tag':'obfs','method':'aes-256-gcm','password':'pw','plugin':'obfs-local',"
                 "'plugin_opts':'obfs=tls;obfs-host=www.example.com;obfs-uri=/x;host=b.example'},"
                 "{'type':'shadowsocks','tag':'program','method':'aes-256-gcm','password':'pw',"
                 "'plugin':'C:/Windows/System32/cmd.exe','plugin_opts':'/c calc'}]}")
            << q("{'outbounds':[{'type':'shadowsocks','tag':'ss','server':'gw1.example.net','server_port':443,"
                 "'method':'aes-256-gcm','password':'pw','plugin':'v2ray-plugin','plugin_opts':'tls;host=a.example'},"
                 "{'type':'shadowsocks','tag':'unc','method':'aes-256-gcm','password':'pw','plugin':'v2ray-plugin',"
                 "'plugin_opts':'mode=websocket'},"
                 "{'type':'shadowsocks','tag':'slashes','method':'aes-256-gcm','password':'pw','plugin':'v2ray-plugin',"
                 "'plugin_opts':'path=/ws;certRaw=MIIB'},"
                 "{'type':'shadowsocks','tag':'obfs','method':'aes-256-gcm','password':'pw','plugin':'obfs-local',"
                 "'plugin_opts':'obfs=tls;obfs-host=www.example.com'},"
                 "{'type':'shadowsocks','tag':'program','method':'aes-256-gcm','password':'pw'}],"
                 "'log':{'level':'warning'}}")
            << QStringList{"outbound \"ss\" › plugin_opts › cert (not allowed)",
                           "outbound \"unc\" › plugin_opts › cert (not allowed)",
                           "outbound \"slashes\" › plugin_opts › cert (not allowed)",
                           "outbound \"slashes\" › plugin_opts › loglevel (not allowed)",
                           "outbound \"obfs\" › plugin_opts › \"obfs-uri\" (not allowed)",
                           "outbound \"obfs\" › plugin_opts › host (not allowed)",
                           "outbound \"program\" › plugin (not a plugin the core builds in)",
                           "outbound \"program\" › plugin_opts (not a plugin the core builds in)"};
        // The member goes whatever its value is, a full path or the bare name 'x', and the object
        // around it stays. Listeners and outbounds are both covered, because either would
        // otherwise open its sockets in a namespace picked by the document.
        QTest::newRow("network namespaces")
            << q("{'inbounds':[{'type':'mixed','tag':'m','listen':'127.0.0.1','listen_port':2080,"
                 "'netns':'/var/run/netns/x'}],"
                 "'outbounds':[{'type':'direct','tag':'d','netns':'/proc/1/ns/net'},"
                 "{'type':'vless','tag':'v','server':'gw1.example.net','netns':'x'}]}")
            << q("{'inbounds':[{'type':'mixed','tag':'m','listen':'127.0.0.1','listen_port':2080}],"
                 "'outbounds':[{'type':'direct','tag':'d'},{'type':'vless','tag':'v','server':'gw1.example.net'}],"
                 "'log':{'level':'warning'}}")
            << QStringList{"inbound \"m\" › netns (enters another network namespace)",
                           "outbound \"d\" › netns (enters another network namespace)",
                           "outbound \"v\" › netns (enters another network namespace)"};
        // Where a list belongs, one object is not read as a list of one.
        QTest::newRow("sections of the wrong JSON type")
            << q("{'inbounds':{'type':'socks','tag':'s','listen':'0.0.0.0','listen_port':1080},"
                 "'outbounds':{'type':'direct','tag':'d'},"
                 "'endpoints':{'type':'tailscale','tag':'ts'},"
                 "'route':{'rule_set':{'type':'remote','tag':'r','url':'http://rules.example.net/a.srs'},"
                 "'rules':{'outbound':'d'},'final':'d'},"
                 "'dns':'1.1.1.1'}")
            << q("{'route':{'final':'d'},'log':{'level':'warning'}}")
            << QStringList{"inbounds (not a list)",         "outbounds (not a list)",     "endpoints (not a list)",
                           "route › rule_set (not a list)", "route › rules (not a list)", "dns (not an object)"};
        // The single object is dropped, not wrapped into a list and then cleaned, so its
        // listen_port gets no note. The two tls members fail for different reasons under one
        // wording: route has no such member, and in an outbound tls has to be an object, not the
        // text 'on'. The rule and final keep naming 'd', since that outbound stays and loses just
        // its tls.
        QTest::newRow("a wireguard endpoint that listens, given as one object")
            << q("{'endpoints':{'type':'wireguard','tag':'wg','listen_port':51820,'private_key':'k'},"
                 "'route':{'tls':'x','rules':[{'port':53,'outbound':'d'}],'final':'d'},"
                 "'outbounds':[{'type':'direct','tag':'d','tls':'on'}]}")
            << q("{'route':{'rules':[{'port':53,'outbound':'d'}],'final':'d'},"
                 "'outbounds':[{'type':'direct','tag':'d'}],'log':{'level':'warning'}}")
            << QStringList{"endpoints (not a list)", "route › tls (not allowed)", "outbound \"d\" › tls (not allowed)"};
        // Members the newest cores act on: files they read and watch, a
        // kernel module they load, DNS servers of other services.
        QTest::newRow("members a later core acts on")
            << q("{'dns':{'servers':[{'type':'resolved','tag':'r','service':'resolved'},"
                 "{'type':'tailscale','tag':'ts','endpoint':'ts-ep'},{'type':'mystery','tag':'m'},"
                 "{'type':'udp','tag':'u','server':'9.9.9.9','unknown_option':true}],"
                 "'final':'u','optimistic_future':true},"
                 "'outbounds':[{'type':'trojan','tag':'t','server':'gw1.example.net','password':'pw',"
                 "'tls':{'enabled':true,'kernel_tx':true,'kernel_rx':true,'client_key_path':'C:/k.pem'},"
                 "'multiplex':{'enabled':true,'brutal':{'enabled':true,'up_mbps':1,'file':'x'}},"
                 "'transport':{'type':'xhttp','path':'/x'}}],"
                 "'route':{'dhcp_lease_files':['/var/lib/dhcp/dhcpd.leases'],'find_process':true}}")
            << q("{'dns':{'servers':[{'type':'udp','tag':'u','server':'9.9.9.9'}],'final':'u'},"
                 "'outbounds':[{'type':'trojan','tag':'t','server':'gw1.example.net','password':'pw',"
                 "'tls':{'enabled':true},'multiplex':{'enabled':true,'brutal':{'enabled':true,'up_mbps':1}}}],"
                 "'route':{'find_process':true},'log':{'level':'warning'}}")
            << QStringList{"dns › servers \"r\" (type \"resolved\" not allowed)",
                           "dns › servers \"ts\" (type \"tailscale\" not allowed)",
                           "dns › servers \"m\" (type \"mystery\" not allowed)",
                           "dns › servers \"u\" › unknown_option (not allowed)",
                           "dns › optimistic_future (not allowed)",
                           "outbound \"t\" › tls › kernel_tx (loads a kernel module)",
                           "outbound \"t\" › tls › kernel_rx (loads a kernel module)",
                           "outbound \"t\" › tls › client_key_path (names a file or program)",
                           "outbound \"t\" › multiplex › brutal › file (not allowed)",
                           "outbound \"t\" › transport (type \"xhttp\" not allowed)",
                           "route › dhcp_lease_files (names a file or program)"};
        // The core fetches these URLs; only over https.
        QTest::newRow("a URL test over plain http")
            << q("{'outbounds':[{'type':'vless','tag':'v','server':'gw1.example.net'},"
                 "{'type':'urltest','tag':'auto','outbounds':['v'],'url':'http://check.example.net/204'},"
                 "{'type':'urltest','tag':'odd','outbounds':['v'],'url':'file:///etc/passwd'}]}")
            << q("{'outbounds':[{'type':'vless','tag':'v','server':'gw1.example.net'},"
                 "{'type':'urltest','tag':'auto','outbounds':['v']},{'type':'urltest','tag':'odd','outbounds':['v']}],"
                 "'log':{'level':'warning'}}")
            << QStringList{"outbound \"auto\" › url (not an https URL)", "outbound \"odd\" › url (not an https URL)"};
        // Settings of the machine beyond the tunnel: a system proxy.
        QTest::newRow("a system proxy")
            << q("{'inbounds':[{'type':'tun','tag':'tun-in','address':['172.19.0.1/30'],"
                 "'platform':{'http_proxy':{'enabled':true,'server':'198.51.100.7','server_port':8080}}},"
                 "{'type':'mixed','tag':'m','listen':'127.0.0.1','listen_port':2080,'set_system_proxy':true},"
                 "{'type':'http','tag':'h','listen':'127.0.0.1','listen_port':2081,'set_system_proxy':false}]}")
            << q("{'inbounds':[{'type':'tun','tag':'tun-in','address':['172.19.0.1/30'],'platform':{}},"
                 "{'type':'mixed','tag':'m','listen':'127.0.0.1','listen_port':2080},"
                 "{'type':'http','tag':'h','listen':'127.0.0.1','listen_port':2081,'set_system_proxy':false}],"
                 "'log':{'level':'warning'}}")
            << QStringList{"inbound \"tun-in\" › platform › http_proxy (changes the machine beyond the tunnel)",
                           "inbound \"m\" › set_system_proxy (changes the machine beyond the tunnel)"};
        // The member may be one text or a list of lines, and both forms are tried here with a path
        // in place of PEM text. The clean rows hold the accepted counterparts of both. Only the
        // certificate goes: tls stays enabled, so the outbound does not fall back to a plain
        // connection.
        QTest::newRow("a certificate that is not PEM text")
            << q("{'outbounds':[{'type':'trojan','tag':'t','server':'gw1.example.net','password':'pw',"
                 "'tls':{'enabled':true,'certificate':'C:/Windows/ca.pem'}},"
                 "{'type':'trojan','tag':'l','server':'gw1.example.net','password':'pw',"
                 "'tls':{'enabled':true,'certificate':['//198.51.100.66/share/ca.pem']}}]}")
            << q("{'outbounds':[{'type':'trojan','tag':'t','server':'gw1.example.net','password':'pw',"
                 "'tls':{'enabled':true}},{'type':'trojan','tag':'l','server':'gw1.example.net','password':'pw',"
                 "'tls':{'enabled':true}}],'log':{'level':'warning'}}")
            << QStringList{"outbound \"t\" › tls › certificate (not PEM text)",
                           "outbound \"l\" › tls › certificate (not PEM text)"};
        // hard.srs is a plain file inside the folder, so checks of the path and of the kind of
        // entry both pass. What sets it apart is the second name that initTestCase gave it,
        // hard-outside.srs, through which its contents can be changed from outside the folder.
        // geosite-ru.srs has a single name and stays.
        QTest::newRow("a local rule-set file with a second name outside the folder")
            << q("{'route':{'rule_set':[{'type':'local','tag':'hard','path':'{folder}/hard.srs'},"
                 "{'type':'local','tag':'ok','path':'{folder}/geosite-ru.srs'}]}}")
            << q("{'route':{'rule_set':[{'type':'local','tag':'ok','path':'{folder}/geosite-ru.srs'}]},"
                 "'log':{'level':'warning'}}")
            << QStringList{"route › rule_set \"hard\" (local path is not a file in the rule-set folder)"};
        // Notes number list entries as they stand in the document received.
        QTest::newRow("notes number entries as received")
            << q("{'inbounds':[{'type':'mixed','listen':'0.0.0.0'},{'type':'tun','address':['172.19.0.1/30'],"
                 "'route_address_set':['gone','kept']}],"
                 "'outbounds':[{'type':'block','tag':'b'},{'type':'tor'},{'type':'direct','tag':'d'},"
                 "{'type':'selector','outbounds':['x','d']},{'type':'ssh','tag':'x'}],"
                 "'route':{'rule_set':[{'type':'local','tag':'gone','path':'/etc/passwd'},"
                 "{'type':'inline','tag':'kept','rules':[{'Domain':['a.example']},{'domain':['b.example']}]}],"
                 "'rules':[{'Domain':['a.example'],'outbound':'d'},{'port':22,'outbound':'x'},"
                 "{'rule_set':'gone','outbound':'d'},{'outbound':'b'}]}}")
            << q("{'inbounds':[{'type':'tun','address':['172.19.0.1/30'],'route_address_set':['kept']}],"
                 "'outbounds':[{'type':'direct','tag':'d'},{'type':'selector','outbounds':['d']}],"
                 "'route':{'rule_set':[{'type':'inline','tag':'kept','rules':[{'domain':['b.example']}]}],"
                 "'rules':[{'action':'reject'}]},'log':{'level':'warning'}}")
            << QStringList{"inbound #0 (listens beyond loopback)",
                           "outbound #1 (type \"tor\" not allowed)",
                           "outbound \"x\" (type \"ssh\" not allowed)",
                           "route › rule_set \"gone\" (local path is not a file in the rule-set folder)",
                           "route › rule_set \"kept\" › rules #0 (holds a refused member)",
                           "route › rules #0 (holds a refused member)",
                           "route › rules #2 (refers to a removed rule-set)",
                           "inbound #1 › route_address_set (refers to a removed rule-set)",
                           "outbound #3 › outbounds (refers to a removed outbound)",
                           "route › rules #1 (refers to a removed outbound)"};
    }

    // Runs one row and then holds the result to three more rules: it lies within the schema, a
    // second edit changes nothing, and the notes carry no value of a removed member. A new row
    // gets these checks without further code, so its input has to suit them too.
    void hostileConfigurationIsMadeSafe()
    {
        QFETCH(QString, configuration);
        QFETCH(QString, edited);
        QFETCH(QStringList, removed);
        // The third argument names the folder that local rule-sets may come from, and the last one
        // collects the notes. The notes go to a list of their own for each run, as does the second
        // pass below, so the two cannot be mixed.
        const OrderedJson payload{{"configuration", OrderedJson::parse(withFolder(configuration).toStdString())}};
        QStringList notes;
        const QString safe = prepareTunnelConfiguration(payload, true, TunnelConfigTrust{m_folder}, &notes);
        QCOMPARE(safe, withFolder(edited));
        QCOMPARE(notes, removed);
        // The safe form is in the schema, and an edit leaves it as it is.
        const OrderedJson safeJson = OrderedJson::parse(safe.toStdString());
        // An empty string means that no member was found outside the schema. This ties the two
        // together: a member that the edit lets through but the schema does not list fails here,
        // even if a row's expected text was written to contain it.
        QCOMPARE(tunnelschema::firstMemberOutsideSchema(safeJson), QString());
        QStringList again;
        // The output goes in again as a configuration. It has to come back byte for byte, with the
        // log level already at warning and with no notes; a note on this pass would mean that the
        // first one had left behind something it refuses, such as a reference to a target it
        // removed.
        QCOMPARE(prepareTunnelConfiguration(OrderedJson{{"configuration", safeJson}}, true, TunnelConfigTrust{m_folder},
                                            &again),
                 safe);
        QCOMPARE(again, QStringList());
        // No value of a removed member reaches a note.
        Redactor redactor;
        // Each fragment is part of a value in some row, such as an address, a path or the start of
        // a URL. Notes may name keys and tags, so a new row must not use one of these fragments in
        // a tag, or this check fails although no value has leaked.
        for (const QString &note : notes) {
            for (const char *value : {"0.0.0.0", "192.168", "/etc/", "http:", "file:", "C:/", "9090"})
                QVERIFY2(!note.contains(QLatin1String(value)), qPrintable(note));
            // An exported log still tells what went. (A name of 22 characters
            // or more reads as a token to the redactor and is masked.)
            if (!note.contains(QLatin1String("route_exclude_address_set")))
                QCOMPARE(redactor.redact(note), note);
        }
    }

    // Without a rule-set folder (the engine could not tell its directory)
    // no local rule-set is trusted.
    void noFolderTrustsNoLocalRuleSet()
    {
        // The file is the one that the first clean row keeps when the folder is given, so the
        // missing folder is the sole reason for its removal here. The list stays, empty.
        const OrderedJson payload{
            {"configuration", OrderedJson::parse(withFolder(q("{'route':{'rule_set':[{'type':'local','tag':'ok',"
                                                              "'path':'{folder}/geosite-ru.srs'}]}}"))
                                                     .toStdString())}};
        // The trust and the notes are left to their defaults. With false as the second argument no
        // log section is added, so the route is all that comes out.
        QCOMPARE(prepareTunnelConfiguration(payload, false), q("{'route':{'rule_set':[]}}"));
    }

    // Unlike the two tables above, the first column holds the whole payload with its configuration
    // member, because some rows test a payload where that member is missing or is not an object.
    // The rows cover the conversions and the handling of odd types, and no notes are asked for.
    void configurationEdit_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("edited");

        // The block outbound leaves the list and a rule that pointed at its tag turns into a
        // reject. The rule loses outbound and gets action as its last member, so domain now comes
        // first. It is converted and not removed: without it, traffic to x.ru would fall to the
        // next rule and go out through 'proxy'.
        QTest::newRow("block outbound becomes reject")
            << q("{'configuration':{'outbounds':[{'type':'vless','tag':'proxy'},{'type':'block','tag':'b'}],'route':{'"
                 "rules':[{'domain':['x.ru'],'outbound':'b'},{'outbound':'proxy'}]}}}")
            << q("{'outbounds':[{'type':'vless','tag':'proxy'}],'route':{'rules':[{'domain':['x.ru'],'action':'reject'}"
                 ",{'outbound':'proxy'}]},'log':{'level':'warning'}}");
        // The same conversion with another action: a rule that pointed at the dns outbound now
        // hijacks the queries. The log section was there already, so it stays at the front with
        // timestamp ahead of level, and the value alone changes from debug to warning.
        QTest::newRow("dns outbound becomes hijack-dns")
            << q("{'configuration':{'log':{'timestamp':true,'level':'debug'},'outbounds':[{'type':'dns','tag':'d'},{'"
                 "type':'direct','tag':'direct'}],'route':{'rules':[{'protocol':'dns','outbound':'d'}],'final':'direct'"
                 "}}}")
            << q("{'log':{'timestamp':true,'level':'warning'},'outbounds':[{'type':'direct','tag':'direct'}],'route':{'"
                 "rules':[{'protocol':'dns','action':'hijack-dns'}],'final':'direct'}}");
        // Block wins over dns, and not by position: dns stands first in this list and the rule
        // still becomes a reject. In the rule itself outbound came before ip_cidr; it is taken out
        // and action is added at the end, so ip_cidr moves to the front.
        QTest::newRow("a tag used by block and dns gets reject")
            << q("{'configuration':{'outbounds':[{'type':'dns','tag':'t'},{'type':'block','tag':'t'},{'type':'vless','"
                 "tag':'p'}],'route':{'rules':[{'outbound':'t','ip_cidr':['10.0.0.0/8']}]}}}")
            << q("{'outbounds':[{'type':'vless','tag':'p'}],'route':{'rules':[{'ip_cidr':['10.0.0.0/"
                 "8'],'action':'reject'}]},'log':{'level':'warning'}}");
        // Entries that are not objects ('odd' and 7) are dropped from the list. The rule with the
        // number 5 as its outbound is an object and stays as it is, since a number cannot match
        // the tag of an outbound that was dropped.
        QTest::newRow("rules without a dropped outbound stay, rules that are not objects go")
            << q("{'configuration':{'outbounds':[{'type':'vless','tag':'p'}],'route':{'rules':[{'outbound':'p'},{'port'"
                 ":53},'odd',7,{'outbound':5}]}}}")
            << q("{'outbounds':[{'type':'vless','tag':'p'}],'route':{'rules':[{'outbound':'p'},{'port':53},{'"
                 "outbound':5}]},'log':{'level':'warning'}}");
        // A block outbound without a tag, or with the number 9 for one, leaves without giving any
        // tag to convert. The text 'x' is dropped as an entry that is not an object and does not
        // count as a tag either, so the rule naming 'x' is neither turned into a reject nor
        // removed.
        QTest::newRow("non-object outbounds and untagged block leave, rules untouched")
            << q("{'configuration':{'outbounds':['x',3,{'type':'block'},{'type':'block','tag':9},{'type':'vless','tag':"
                 "'p'}],'route':{'rules':[{'outbound':'x'}]}}}")
            << q("{'outbounds':[{'type':'vless','tag':'p'}],'route':{'rules':[{'outbound':'x'}]},'log':{'level':'"
                 "warning'}}");
        // The result is still an object that holds the log level, not an empty text. The other
        // members of the payload, here expiration_at, do not get into it.
        QTest::newRow("no configuration")
            << q("{'expiration_at':'2030-01-01T00:00:00Z'}") << q("{'log':{'level':'warning'}}");
        // A configuration of the wrong type is handled as if it were missing: its text appears
        // nowhere in the result.
        QTest::newRow("configuration not an object")
            << q("{'configuration':'text'}") << q("{'log':{'level':'warning'}}");
        // Sections of the wrong type are removed, except log, which has to exist for the level:
        // its text is replaced by an object. The replacement keeps the place of the old value,
        // which is why log comes before dns here and is not appended after it.
        QTest::newRow("sections of other types go")
            << q("{'configuration':{'outbounds':{'type':'block'},'route':[1],'log':'debug','dns':{'servers':[]}}}")
            << q("{'log':{'level':'warning'},'dns':{'servers':[]}}");
        // The wrong type is dealt with at the level where it occurs: rules goes because it is a
        // text, while route stays with its other member. An empty outbounds list is a list all the
        // same and is kept.
        QTest::newRow("route without rules list")
            << q("{'configuration':{'route':{'rules':'none','auto_detect_interface':true},'outbounds':[]}}")
            << q("{'route':{'auto_detect_interface':true},'outbounds':[],'log':{'level':'warning'}}");
        QTest::newRow("text outside ASCII kept as UTF-8")
            << q("{'configuration':{'outbounds':[{'type':'vless','tag':'Москва 🇷🇺'}]}}")
            << q("{'outbounds':[{'type':'vless','tag':'Москва 🇷🇺'}],'log':{'level':'warning'}}");
    }

    // The payload comes complete from the row, so it is parsed without a wrapper around it. No
    // folder is given, which is enough as no row here has a local rule-set.
    void configurationEdit()
    {
        QFETCH(QString, payload);
        const auto json = OrderedJson::parse(payload.toStdString());
        QTEST(prepareTunnelConfiguration(json, true), "edited");
    }

    // With false the level of the document stays, here debug. The rows above pass true and get
    // warning for the same kind of input, so the flag is the one thing that decides.
    void logLevelOnlyWhenAsked()
    {
        const auto json = OrderedJson::parse(q("{'configuration':{'log':{'level':'debug'}}}").toStdString());
        QCOMPARE(prepareTunnelConfiguration(json, false), q("{'log':{'level':'debug'}}"));
    }

    // The API host belongs to the direct list and the host of the address lookup service to the
    // proxy list. The first rows go through the modes, the later ones keep the mode at off and
    // vary how the API host is written. Lists are compared whole, so an extra entry fails a row.
    void routedDomains_data()
    {
        QTest::addColumn<QString>("apiHost");
        QTest::addColumn<QString>("ipService");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("direct");
        QTest::addColumn<QStringList>("proxy");
        const QStringList api{"api.example.net"};
        const QStringList ip{"ip.example.org"};
        QTest::newRow("off") << "api.example.net"
                             << "https://ip.example.org/json"
                             << "off" << api << ip;
        QTest::newRow("exclude") << "api.example.net"
                                 << "https://ip.example.org/json"
                                 << "exclude" << api << ip;
        // In this mode the proxy list is empty, whereas off and exclude both put the lookup host
        // in it. The direct list is the same in all three.
        QTest::newRow("include") << "api.example.net"
                                 << "https://ip.example.org/json"
                                 << "include" << api << QStringList();
        // An empty host gives an empty list, not a list with one empty domain in it. The URL here
        // also has a port, 8443, which must not reach the proxy list.
        QTest::newRow("empty api host") << ""
                                        << "https://ip.example.org:8443/"
                                        << "off" << QStringList() << ip;
        // A domain rule names a host, never a port: the API host is sent alone.
        const QString lookup = QStringLiteral("https://ip.example.org/json");
        QTest::newRow("host and port") << "localhost:28443" << lookup << "off" << QStringList{"localhost"} << ip;
        QTest::newRow("IPv4 and port") << "127.0.0.1:8443" << lookup << "off" << QStringList{"127.0.0.1"} << ip;
        // An IPv6 address with a port needs brackets; both the brackets and the port are taken
        // off, so [::1]:443 becomes ::1. Cutting at the first colon would leave just the opening
        // bracket.
        QTest::newRow("IPv6 in brackets and port") << "[::1]:443" << lookup << "off" << QStringList{"::1"} << ip;
        QTest::newRow("IPv6 in brackets") << "[2001:db8::7]" << lookup << "off" << QStringList{"2001:db8::7"} << ip;
        // Without brackets the colons belong to the address: the final :7 must not be taken for a
        // port, or 2001:db8::7 would lose its last group.
        QTest::newRow("IPv6 bare") << "2001:db8::7" << lookup << "off" << QStringList{"2001:db8::7"} << ip;
        // The colon goes even when no digits follow it, and the result is the same as for the
        // plain host.
        QTest::newRow("host and empty port") << "api.example.net:" << lookup << "off" << api << ip;
    }

    // Only the two fields that the function needs are set; the rest of the configuration keeps its
    // defaults. QTEST takes the expected list from the column of that name in the current row.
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

    // Both flags matter: selected false means no selection at all, in which case best and emoji
    // are not used. The dash stands for an emoji that is not set, which differs from the blank one
    // of a later row, where the value is present and holds a space.
    void locationTitles_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("best");
        QTest::addColumn<QString>("emoji"); // "-" for none
        QTest::addColumn<QString>("title");
        // Written as bytes so that the source does not depend on an editor showing it: two
        // regional indicator characters, D and E, of four bytes each in UTF-8, which together
        // display as one flag.
        const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
        QTest::newRow("no selection") << false << false << "-"
                                      << "Fallback";
        // The best server gets the fallback title even though the location has a name and a flag,
        // so the name Germany must not show up here.
        QTest::newRow("best server") << true << true << flag << "Fallback";
        // The emoji is trimmed before it is joined to the name with one space: the blanks around
        // the flag in the input do not appear in the title.
        QTest::newRow("emoji and name") << true << false << (" " + flag + " ") << (flag + " Germany");
        // A blank emoji is empty once trimmed and counts as none. The title is then the name
        // alone, without a space in front that a plain join would leave.
        QTest::newRow("blank emoji") << true << false << " "
                                     << "Germany";
        QTest::newRow("no emoji") << true << false << "-"
                                  << "Germany";
    }

    // Builds the selection from the flags of the row. The name is the same in each row, so the
    // differences in title come from the selection, the best flag and the emoji.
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
            // For the dash the member is left unset, so that the case of no emoji is tested as a
            // missing value and not as some text.
            if (emoji != QLatin1String("-"))
                location.emoji = emoji;
            // The location is the one part that is filled in; the second member stays empty, so
            // the title has to come from the location.
            selection = SelectedServer{location, std::nullopt};
        }
        QTEST(locationTitle(selection, QStringLiteral("Fallback")), "title");
    }

    // A URL that cannot be read has to raise an error, not give lists without the lookup host,
    // which a caller could not tell from a correct result.
    void unparsableLookupUrlFails()
    {
        RemoteConfig config;
        config.apiHost = QStringLiteral("api.example.net");
        // Wrong in two ways: there is a space in the host, and the port 99999 is above 65535, the
        // highest there is. The API host is valid, so the error can only come from this URL.
        config.ipServiceUrl = QStringLiteral("https://exa mple.org:99999/");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, bypassAndProxyDomains(config, QStringLiteral("off")));
    }
};

NORVA_TEST_GUILESS_MAIN(TestStartRequest)
#include "tst_start_request.moc"
