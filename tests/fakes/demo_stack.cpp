/*
 * Runs a demo backend on loopback: an HTTPS server that answers the client's API, relay image,
 * rule-set, flag and download requests, and a fake tunnel service next to it. start() gets the
 * certificates first, because the server needs them as its identity, then brings up the server,
 * the tunnel service and, if asked, listeners on the gateway addresses. Requests go to api(),
 * which answers from a fixed location table, the options and the login sessions held in the
 * object. Checksums in the remote document come from the same functions that serve the files, so
 * the two agree.
 */
#include "fakes/demo_stack.h"

#include "fakes/relay_png.h"
#include "fakes/test_pki.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>

namespace norva::fakes {

namespace {

using Json = nlohmann::ordered_json;

const QString kApiPrefix = QStringLiteral("/api/v1/");
// Paths under this prefix are files, not API calls: api() answers the ones it knows before its key
// check and gives 404 for the rest.
const QString kStoragePrefix = QStringLiteral("/api/v1/public/storage/");
const QString kRuleSetPrefix = QStringLiteral("/api/v1/public/storage/rule-sets/");
// The same image is served under this path and under kBuiltInRelayPath. This one lies inside
// kStoragePrefix, so api() has to match it before it turns down the remaining storage paths.
const QString kApiRelayPath = QStringLiteral("/api/v1/public/storage/ihatebees.png");
const QString kBuiltInRelayPath = QStringLiteral("/relays/ihatebees.png");
const QString kZorudirPath = QStringLiteral("/api/v1/public/connection/zorudir");
const QString kDisconnectPath = QStringLiteral("/api/v1/public/connection/disconnect");
const QString kDownloadPath = QStringLiteral("/downloads/NorvaZorudirSetup-99.0.0.exe");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Replaces the file's content. A short write counts as a failure too, so a truncated file is not
// taken for a good one.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

struct DemoGateway {
    const char *name;
    const char *address;
};

// A location's name in the six languages the client speaks, in the order
// de, en, es, fr, ru, zh (UTF-8), as a real backend answers by Accept-Language.
using DemoNames = std::array<const char *, 6>;

// One entry of the location list. The gateways must not be empty: a connect request that names no
// gateway takes the first one without checking.
struct DemoLocation {
    int id;
    DemoNames names;
    const char *shortname;
    const char *emoji; // UTF-8; empty: none
    const char *flag;  // the flag file's country code
    std::vector<DemoGateway> gateways;
    // When set, the list reply carries hide_gateways as true and a meta object with the network
    // type "bridge"; otherwise meta is null. The gateways themselves are still listed.
    bool hideGateways = false;
};

// Gateway addresses are on loopback, each its own (127.0.0.x). With
// Options::gatewayListeners they accept connections on 443 and 80, so the
// client's gateway ping measures a time, except kUnreachableGateway's, which
// nothing listens on: its ping finds no listener and shows no time.
const std::vector<DemoLocation> &demoLocations()
{
    static const std::vector<DemoLocation> list{
        {DemoStack::kBestServerId,
         {"Bester Server", "Best server", "Mejor servidor", "Meilleur serveur", "Лучший сервер", "最佳服务器"},
         "BST",
         "",
         "un",
         {{"best-1", "127.0.0.1"}}},
        {7,
         {"Deutschland", "Germany", "Alemania", "Allemagne", "Германия", "德国"},
         "DE",
         "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
         "de",
         {{"de-fra-1", "127.0.0.2"}, {"de-fra-2", "127.0.0.3"}}},
        {12,
         {"Niederlande", "Netherlands", "Países Bajos", "Pays-Bas", "Нидерланды", "荷兰"},
         "NL",
         "\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1",
         "nl",
         {{"nl-ams-1", "127.0.0.4"}, {"nl-ams-2", "127.0.0.5"}}},
        {21,
         {"Finnland", "Finland", "Finlandia", "Finlande", "Финляндия", "芬兰"},
         "FI",
         "\xF0\x9F\x87\xAB\xF0\x9F\x87\xAE",
         "fi",
         {{"fi-hel-1", "127.0.0.6"}}},
        {33,
         {"Vereinigte Staaten", "United States", "Estados Unidos", "États-Unis", "США", "美国"},
         "US",
         "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8",
         "us",
         {{"us-nyc-1", "127.0.0.7"}, {"us-sfo-1", "127.0.0.8"}}},
        {DemoStack::kBridgeId,
         {"Brücke", "Bridge", "Puente", "Pont", "Мост", "网桥"},
         "BRG",
         "",
         "un",
         {{"bridge-1", "127.0.0.9"}},
         true},
    };
    return list;
}

// Returns a pointer into the static table, so it stays valid for the whole run; null for an id the
// table lacks.
const DemoLocation *findLocation(int id)
{
    for (const DemoLocation &location : demoLocations())
        if (location.id == id)
            return &location;
    return nullptr;
}

// The index into DemoNames for an Accept-Language value: the first language
// range of the six ("de-AT", "fr;q=0.9"), else English.
std::size_t nameIndexFor(const QByteArray &acceptLanguage)
{
    // The order matches DemoNames, since the position found here is used directly as the index
    // into the names. Adding a language means changing both.
    static const std::array<QByteArray, 6> codes{"de", "en", "es", "fr", "ru", "zh"};
    // Ranges are tried in the order written and their q weights are ignored. For "pt-BR,
    // de-AT;q=0.5" the first range yields "pt", which is not in the list, and the second yields
    // "de", so the result is 0. An empty header splits into one empty range, matches nothing and
    // ends at English.
    for (const QByteArray &range : acceptLanguage.split(',')) {
        const QByteArray tag = range.split(';').front().trimmed().toLower();
        // Cuts the region off at either separator, so "zh-CN" and "zh_CN" both become "zh".
        const QByteArray primary = tag.split('-').front().split('_').front();
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (primary == codes[i])
                return i;
    }
    return 1;
}

// A flag: the client's own asset for a country (the same files it bundles);
// the best-server and bridge entries, which have no country, a plain globe
// colour.
QByteArray flagSvg(const QString &code)
{
    if (code == QLatin1String("un")) {
        return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"60\" "
                                 "viewBox=\"0 0 3 3\"><rect width=\"3\" height=\"3\" fill=\"#4b92db\"/></svg>");
    }
    // The code comes from the request path and goes into a resource name, so only two lowercase
    // letters are let through. Anything else gives empty bytes, as does a country without an
    // asset, and api() turns empty bytes into a 404.
    static const QRegularExpression countryCode(QStringLiteral("^[a-z]{2}$"));
    if (!countryCode.match(code).hasMatch())
        return {};
    QFile file(QStringLiteral(":/assets/flags/%1.svg").arg(code));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ScriptedReply envelopeOf(const Json &payload)
{
    return ScriptedReply::envelope(QByteArray::fromStdString(payload.dump()));
}

// The failure body is the same for each status; only the HTTP status tells the cases apart.
ScriptedReply errorReply(int status)
{
    return ScriptedReply::json("{\"code\":\"ERROR\",\"response\":null}", status);
}

QString sha(const QByteArray &bytes, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

} // namespace

// ------------------------------------------------------------------ PKI

DemoPki DemoPki::loadOrCreate(const QString &folder)
{
    // Reuses the certificates in the folder while they last and makes a new set otherwise. The
    // authority and the pin therefore stay the same between runs on one folder, and both change
    // when the set is renewed. Throws when the folder cannot be made or the result cannot be read.
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create " + folder.toStdString());
    // Owner-only access is set before a key is written, so the keys do not lie in a folder that
    // others can open even while openssl is still running.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    DemoPki pki;
    pki.folder = folder;
    pki.caFile = folder + QStringLiteral("/ca.pem");
    const QString leafFile = folder + QStringLiteral("/leaf.pem");
    const QString keyFile = folder + QStringLiteral("/leaf.key");

    // The set is kept only if all three files exist and the leaf is valid for more than another
    // day, so it does not run out during a session. Testing the leaf is enough for dates: it is
    // issued for 180 days in the same run as the authority's 365. A leaf file that holds no
    // certificate also leads to a new set.
    const auto usable = [&]() {
        if (!QFile::exists(pki.caFile) || !QFile::exists(leafFile) || !QFile::exists(keyFile))
            return false;
        const auto leaves = QSslCertificate::fromPath(leafFile);
        return !leaves.isEmpty() && leaves.first().expiryDate() > QDateTime::currentDateTimeUtc().addDays(1);
    };
    // The whole set is made again, never just the leaf, because the authority's key was deleted
    // after the last run and cannot sign another one.
    if (!usable()) {
        const auto run = [&](const QStringList &args) { runOpenssl(folder, args); };
        // The subject alternative names cover both ways the stack addresses its server: apiHost()
        // uses the name localhost, ipCheckHost() the loopback address. Without either entry the
        // client's host name check would fail for that half of the URLs.
        writeAll(folder + QStringLiteral("/leaf.ext"),
                 "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                 "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n");
        // The order matters from here on: both keys come first, then the self-signed authority,
        // then the leaf's request, and last the signing, which reads the authority's certificate
        // and key, the request and leaf.ext.
        run({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "ca.key"});
        run({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "leaf.key"});
        run({"req", "-new", "-x509", "-key", "ca.key", "-out", "ca.pem", "-days", "365", "-subj",
             "/CN=Norva Zorudir local demo CA", "-sha256", "-addext", "basicConstraints=critical,CA:TRUE,pathlen:0",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        run({"req", "-new", "-key", "leaf.key", "-out", "leaf.csr", "-subj", "/CN=localhost"});
        run({"x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
             "leaf.pem", "-days", "180", "-sha256", "-extfile", "leaf.ext"});
        // The authority's key is needed no more: without it nothing else can
        // ever be issued under the authority a demo build trusts.
        QFile::remove(folder + QStringLiteral("/ca.key"));
        for (const char *leftover : {"leaf.csr", "leaf.ext", "ca.srl"})
            QFile::remove(folder + QLatin1Char('/') + QLatin1String(leftover));
        QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Read back from disk in both cases, so a fresh set goes through the same checks as a reused
    // one.
    const auto cas = QSslCertificate::fromPath(pki.caFile);
    const auto leaves = QSslCertificate::fromPath(leafFile);
    // The algorithm must be named when a PEM key is loaded, and it has to agree with the
    // prime256v1 keys generated above; a mismatch gives a null key and ends in the throw below.
    const QSslKey key(readAll(keyFile), QSsl::Ec, QSsl::Pem);
    if (cas.isEmpty() || leaves.isEmpty() || key.isNull())
        throw std::runtime_error("unreadable demo certificates in " + folder.toStdString());
    pki.ca = cas.first();
    // The chain starts with the leaf, followed by its issuer, which is the order a TLS server
    // sends.
    pki.leaf = {{leaves.first(), pki.ca}, key, opensslPin(folder, QStringLiteral("leaf.pem"))};
    for (const char *leftover : {"pub.pem", "pub.der", "pub.sha"})
        QFile::remove(folder + QLatin1Char('/') + QLatin1String(leftover));
    return pki;
}

// ------------------------------------------------------------------ stack

DemoStack::DemoStack(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

// The tunnel service exists only if start() got that far, hence the check.
DemoStack::~DemoStack()
{
    if (m_tunnel)
        m_tunnel->shutDown();
}

// Must run before anything that uses the server or the tunnel service. It throws on the first step
// that fails, except for gateway listeners, whose failures are only recorded.
void DemoStack::start()
{
    m_stateFolder = m_options.stateFolder;
    if (m_stateFolder.isEmpty()) {
        // Held as a member because the folder is deleted together with this object; the
        // certificates and the tunnel service's files live in it.
        m_temporary = std::make_unique<QTemporaryDir>();
        if (!m_temporary->isValid())
            throw std::runtime_error("no temporary folder for the demo stack");
        m_stateFolder = m_temporary->path();
    }
    m_pki = DemoPki::loadOrCreate(m_stateFolder + QStringLiteral("/pki"));

    ScriptedHttpServer::Options server;
    server.identity = m_pki.leaf;
    server.port = m_options.port;
    m_server = std::make_unique<ScriptedHttpServer>(server);
    // The reply is worked out before the signal goes out, so a slot sees the state the request
    // left behind, such as a new login session. The slot still runs before the server gets the
    // reply, so a slow one delays the answer.
    m_server->setFallback([this](const RecordedRequest &request) {
        ScriptedReply reply = api(request);
        Q_EMIT requestReceived(request.path);
        return reply;
    });

    const QString programData = programDataRoot();
    if (!QDir().mkpath(programData))
        throw std::runtime_error("cannot create " + programData.toStdString());
    m_tunnel = std::make_unique<fakes::FakeTunnelService>(programData);
    // The delays are set before the service starts, so they hold from its first connection.
    m_tunnel->connectDelay = m_options.tunnelConnectDelay;
    m_tunnel->statsInterval = m_options.tunnelStatsInterval;
    if (!m_tunnel->start())
        throw std::runtime_error("the tunnel service cannot listen or write " + m_tunnel->endpointFile().toStdString());

    if (m_options.gatewayListeners)
        listenOnGateways();
}

// Opens one listener per gateway and port. The table has nine gateways, so with one of them
// skipped there are at most sixteen listeners. A port that cannot be opened is noted in
// m_gatewayListenFailures and the loop goes on.
void DemoStack::listenOnGateways()
{
    for (const DemoLocation &location : demoLocations()) {
        for (const DemoGateway &gateway : location.gateways) {
            if (QLatin1String(gateway.name) == QLatin1String(kUnreachableGateway))
                continue;
            for (quint16 port : {quint16(443), quint16(80)}) {
                auto listener = std::make_unique<QTcpServer>();
                const QHostAddress address{QString::fromLatin1(gateway.address)};
                if (!listener->listen(address, port)) {
                    // Another stack on this machine may hold it (its listener
                    // answers the ping just the same), or ports below 1024
                    // need a privilege this user lacks.
                    m_gatewayListenFailures.append(
                        QStringLiteral("%1:%2 (%3)").arg(address.toString()).arg(port).arg(listener->errorString()));
                    continue;
                }
                // A ping only opens the connection: close whatever arrives.
                QTcpServer *raw = listener.get();
                // The listener is also the context object, so the handler ends with it. The loop
                // takes all waiting connections, as several may have arrived by the time the
                // signal is handled. Each socket is deleted explicitly; otherwise it would stay a
                // child of the listener and pile up until the stack is gone.
                QObject::connect(raw, &QTcpServer::newConnection, raw, [raw]() {
                    while (QTcpSocket *socket = raw->nextPendingConnection()) {
                        socket->abort();
                        socket->deleteLater();
                    }
                });
                // Only listeners that really listen are kept; they stay open for as long as the
                // stack lives.
                m_gatewayListeners.push_back(std::move(listener));
            }
        }
    }
}

// Zero until start() has made the server, and the host names and URLs built from it are of no use
// until then.
quint16 DemoStack::port() const
{
    return m_server ? m_server->port() : 0;
}
QString DemoStack::apiHost() const
{
    return QStringLiteral("localhost:%1").arg(port());
}
QString DemoStack::apiBaseUrl() const
{
    return QStringLiteral("https://") + apiHost() + kApiPrefix;
}
// The same server and port as apiHost(), reached by address instead of by name, so the client sees
// two different hosts. The certificate is valid for both.
QString DemoStack::ipCheckHost() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}
// No path is given, so the request arrives as "/", which api() answers with the exit address and
// country.
QString DemoStack::ipCheckUrl() const
{
    return QStringLiteral("https://") + ipCheckHost();
}
QString DemoStack::relayUrl() const
{
    return QStringLiteral("https://") + ipCheckHost() + kBuiltInRelayPath;
}
QString DemoStack::ruleSetHost() const
{
    return ipCheckHost();
}
// Belongs to the current leaf key, so a client built with this value stops matching once
// loadOrCreate() has to renew the set.
QString DemoStack::pin() const
{
    return m_pki.leaf.opensslPin;
}
QString DemoStack::caFile() const
{
    return m_pki.caFile;
}
QSslCertificate DemoStack::ca() const
{
    return m_pki.ca;
}
// Depends on the state folder, which is settled in start().
QString DemoStack::programDataRoot() const
{
    return m_stateFolder + QStringLiteral("/program-data");
}
QString DemoStack::endpointFile() const
{
    return m_tunnel ? m_tunnel->endpointFile() : QString();
}

// Stops the service and clears its tunnel state, so that a look at the service afterwards shows no
// tunnel. Needs a started stack, like the two methods after it.
void DemoStack::killTunnelService()
{
    m_tunnel->shutDown();
    m_tunnel->tunnelState = 0;
}

bool DemoStack::restartTunnelService()
{
    // Cleared before the restart, so a client that reconnects at once does not find the old tunnel
    // still up.
    m_tunnel->tunnelState = 0;
    return m_tunnel->restart();
}

// Ends the tunnel while the service keeps running. The state and message are set before the event
// is sent, so a client that reacts by asking for the status already finds the tunnel down.
void DemoStack::failTunnel(const QString &message)
{
    m_tunnel->connectedSince = 0;
    m_tunnel->tunnelState = 0;
    m_tunnel->tunnelError = message;
    m_tunnel->sendEvent(fakes::Json{{"type", "error"}, {"message", message.toStdString()}});
}

// Takes effect with the next request: remoteDocument() gains or loses its "windows" part,
// relayImage() notices the change and encodes again, and the download path switches between the
// file and a 404.
void DemoStack::setUpdateOffer(bool offer)
{
    m_options.updateOffer = offer;
}

// The path alone decides, without the query and regardless of how api() answered, so connect
// requests that were refused are included.
QList<RecordedRequest> DemoStack::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &request : m_server->requests())
        if (request.path == path)
            out.append(request);
    return out;
}

QList<QUrlQuery> DemoStack::connectRequests() const
{
    QList<QUrlQuery> out;
    for (const RecordedRequest &request : requestsTo(kZorudirPath))
        out.append(request.query);
    return out;
}

int DemoStack::disconnectReports() const
{
    return int(requestsTo(kDisconnectPath).size());
}

// A start request without params adds an empty object, so the list keeps one entry per request and
// its size can be used as a count.
QList<fakes::Json> DemoStack::startRequests() const
{
    QList<fakes::Json> out;
    for (const fakes::Json &request : m_tunnel->requests(QStringLiteral("start")))
        out.append(request.contains("params") ? request["params"] : fakes::Json::object());
    return out;
}

QString DemoStack::ruleSetUrl(const QString &file) const
{
    return QStringLiteral("https://") + ruleSetHost() + kRuleSetPrefix + file;
}

// Empty bytes mean an unknown file. The content includes the file's name, so the two files have
// different checksums, and it is the same on each call, so the checksum in the remote document
// fits the later download.
QByteArray DemoStack::ruleSetBytes(const QString &file) const
{
    if (file != QLatin1String("ru/geosite.srs") && file != QLatin1String("ru/geoip.srs"))
        return {};
    // Not a real rule-set: the tunnel service of the stack never reads it.
    return QByteArrayLiteral("norva demo rule-set ") + file.toUtf8() + '\n';
}

QString DemoStack::updateUrl() const
{
    return QStringLiteral("https://") + ipCheckHost() + kDownloadPath;
}

// Must stay the same from call to call: remoteDocument() publishes its SHA-256 and api() serves
// the bytes in a separate request.
QByteArray DemoStack::updateBytes() const
{
    return QByteArrayLiteral("MZ norva demo installer ") + QByteArray(kOfferedVersion) + '\n';
}

// Built anew on each call from the current port, pin and options. With the same inputs the text
// comes out identical, because ordered_json keeps the keys in insertion order; relayImage() relies
// on this to recognise an unchanged document.
QByteArray DemoStack::remoteDocument() const
{
    Json ruleFiles = Json::array();
    for (const auto &[tag, file] : {std::pair{"geosite-ru", "ru/geosite.srs"}, std::pair{"geoip-ru", "ru/geoip.srs"}}) {
        const QString name = QString::fromLatin1(file);
        ruleFiles.push_back({{"tag", tag},
                             {"url", ruleSetUrl(name).toStdString()},
                             {"value", sha(ruleSetBytes(name), QCryptographicHash::Sha1).toStdString()}});
    }
    Json document = {
        {"bot_link", kBotLink},
        {"support_link", "https://t.me/NorvaZorudirDemoSupport"},
        {"site_link", "https://norva.example"},
        {"email", "support@norva.example"},
        {"ip_service", ipCheckUrl().toStdString()},
        {"relays", Json::array({{{"type", "image"}, {"url", relayUrl().toStdString()}}})},
        {"rule_sets", {{"ru", ruleFiles}}},
        {"domains", Json::array({{{"actual", apiHost().toStdString()}, {"catnip", pin().toStdString()}}})},
    };
    // Without an offer the key is left out altogether instead of being set to null.
    if (m_options.updateOffer) {
        document["windows"] = {{"min_version", nullptr},
                               {"last_version", kOfferedVersion},
                               {"store_url", nullptr},
                               {"update_url", updateUrl().toStdString()},
                               {"last_sum", sha(updateBytes(), QCryptographicHash::Sha256).toStdString()}};
    }
    return QByteArray::fromStdString(document.dump());
}

ScriptedReply DemoStack::relayImage()
{
    const QByteArray document = remoteDocument();
    // The image is encoded again only when the document differs from the one it was made for, as
    // after setUpdateOffer(). The first call encodes too, since the remembered document is still
    // empty. It is remembered only after the encoding worked, so a throw there does not leave a
    // stale image marked as current.
    if (document != m_relayPngFor) {
        m_relayPng = encodeRelayPng(document, QStringLiteral("rgb"), 64);
        m_relayPngFor = document;
    }
    return ScriptedReply::text(m_relayPng, 200, "image/png");
}

// A missing header is an empty optional, which equals no key, so it is refused like a wrong one.
bool DemoStack::keyAccepted(const RecordedRequest &request) const
{
    return request.header("X-Access-Key") == QByteArray(kDemoAccessKey);
}

// The order of the checks sets who gets what. Static files come first and need no key, nor do they
// stop while the backend is set to fail. Then come the failure switch, the Telegram sign-in, which
// has to work without a key, the key checks, and at the end the calls for a signed-in client.
ScriptedReply DemoStack::api(const RecordedRequest &request)
{
    const QString &path = request.path;
    if (path == QLatin1String("/"))
        return ScriptedReply::json(QByteArray("{\"ip\":\"") + kExitIp + "\",\"country\":\"NL\"}");
    if (path == QLatin1String("/heartbeat"))
        return ScriptedReply::text("ok");
    if (path == kApiRelayPath || path == kBuiltInRelayPath)
        return relayImage();
    // What follows the prefix is the file name: "/api/v1/public/storage/rule-sets/ru/geoip.srs"
    // gives "ru/geoip.srs".
    if (path.startsWith(kRuleSetPrefix)) {
        const QByteArray bytes = ruleSetBytes(path.mid(kRuleSetPrefix.size()));
        return bytes.isEmpty() ? errorReply(404) : ScriptedReply::text(bytes, 200, "application/octet-stream");
    }
    if (path.startsWith(QLatin1String("/flags/")) && path.endsWith(QLatin1String(".svg"))) {
        // The 7 characters of "/flags/" and the 4 of ".svg" are cut off: "/flags/de.svg" has 13,
        // so 13 - 11 = 2 characters from position 7 give "de". The two parts cannot overlap, so
        // the length is never negative.
        const QByteArray svg = flagSvg(path.mid(7, path.size() - 11));
        return svg.isEmpty() ? errorReply(404) : ScriptedReply::text(svg, 200, "image/svg+xml");
    }
    if (path == kDownloadPath)
        return m_options.updateOffer ? ScriptedReply::text(updateBytes(), 200, "application/octet-stream")
                                     : errorReply(404);
    // Storage paths not matched above end here with a 404, so a missing file does not look like a
    // refused key or a failing backend.
    if (!path.startsWith(kApiPrefix) || path.startsWith(kStoragePrefix))
        return errorReply(404);

    // The backend API.
    if (m_backendFailing)
        return errorReply(500);
    if (path == QLatin1String("/api/v1/public/auth/tg/start")) {
        // The counter only goes up, so each sign-in has its own id: "demo-login-1", then
        // "demo-login-2".
        const QString session = QStringLiteral("demo-login-%1").arg(++m_telegramSessions);
        m_telegramPolls.insert(session, 0);
        return envelopeOf(
            {{"login_session_id", session.toStdString()},
             {"deeplink", (QString::fromLatin1(kBotLink) + QStringLiteral("?start=") + session).toStdString()}});
    }
    if (path == QLatin1String("/api/v1/public/auth/tg/complete")) {
        // Parsing without exceptions turns a malformed body into a discarded value, which is not
        // an object and so gets the 400 below.
        const Json body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
        const auto id = body.is_object() ? body.find("login_session_id") : body.end();
        if (!body.is_object() || id == body.end() || !id->is_string())
            return errorReply(400);
        const QString session = QString::fromStdString(id->get<std::string>());
        if (!m_telegramPolls.contains(session))
            return envelopeOf({{"status", "expired"}, {"issued_key", nullptr}});
        // Counts this poll first. With telegramPendingPolls at 2, polls 1 and 2 answer "pending"
        // and poll 3 answers "confirmed" with the key.
        const int polls = ++m_telegramPolls[session];
        if (polls <= m_options.telegramPendingPolls)
            return envelopeOf({{"status", "pending"}, {"issued_key", nullptr}});
        // A session hands out its key once; a further poll no longer finds it and gets "expired".
        m_telegramPolls.remove(session);
        return envelopeOf({{"status", "confirmed"}, {"issued_key", kDemoAccessKey}});
    }

    // Has to come before the general key check, which would answer this key with 401 and hide the
    // expired subscription.
    if (request.header("X-Access-Key") == QByteArray(kExpiredAccessKey))
        return errorReply(402);
    if (!keyAccepted(request))
        return errorReply(401);
    if (path == QLatin1String("/api/v1/public/subscription/profile")) {
        // About 30 days left, counted from each request.
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
        return envelopeOf({{"expiration_at", expiry.toString(Qt::ISODate).toStdString()},
                           {"name", "Premium"},
                           {"profile_url", "https://norva.example/account"}});
    }
    if (path == QLatin1String("/api/v1/public/connection/list")) {
        Json list = Json::array();
        for (const DemoLocation &location : demoLocations()) {
            Json gateways = Json::array();
            for (const DemoGateway &gateway : location.gateways)
                gateways.push_back({{"name", gateway.name}, {"address", gateway.address}});
            // The name follows the request's Accept-Language, with English when the header is
            // missing. An empty emoji, found by its first character being the terminator, is sent
            // as null.
            Json entry = {
                {"id", location.id},
                {"name", location.names[nameIndexFor(request.header("Accept-Language").value_or(QByteArray()))]},
                {"shortname", location.shortname},
                {"icon_url", (QStringLiteral("https://") + ipCheckHost() + QStringLiteral("/flags/")
                              + QLatin1String(location.flag) + QStringLiteral(".svg"))
                                 .toStdString()},
                {"gateways", gateways},
                {"is_best", location.id == kBestServerId},
                {"emoji", *location.emoji ? Json(location.emoji) : Json(nullptr)},
                {"hide_gateways", location.hideGateways},
                {"meta", location.hideGateways ? Json{{"network_type", "bridge"}} : Json(nullptr)}};
            list.push_back(std::move(entry));
        }
        return envelopeOf(list);
    }
    if (path == kZorudirPath) {
        bool ok = false;
        // A missing or non-numeric gate_id converts to 0, so ok is needed to tell it from a real
        // id of 0; both bad input and an unknown id give a 404.
        const DemoLocation *location = findLocation(request.query.queryItemValue(QStringLiteral("gate_id")).toInt(&ok));
        if (!ok || !location)
            return errorReply(404);
        // The first gateway is the default: gate_id 7 alone connects to "de-fra-1", and with
        // gateway_name "de-fra-2" to that one. A name is searched only within the chosen location,
        // so "nl-ams-1" together with 7 is a 404, not a silent fallback to the default.
        const DemoGateway *gateway = &location->gateways.front();
        if (request.query.hasQueryItem(QStringLiteral("gateway_name"))) {
            const QString wanted = request.query.queryItemValue(QStringLiteral("gateway_name"));
            gateway = nullptr;
            for (const DemoGateway &candidate : location->gateways)
                if (wanted == QLatin1String(candidate.name))
                    gateway = &candidate;
            if (!gateway)
                return errorReply(404);
        }
        // Only the server address varies with the choice made above. Port 443 is one of the two
        // that listenOnGateways() opens on that address.
        Json configuration = {{"log", {{"level", "info"}}},
                              {"outbounds", Json::array({{{"type", "vless"},
                                                          {"tag", "proxy"},
                                                          {"server", gateway->address},
                                                          {"server_port", 443},
                                                          {"uuid", "6f1d2c3b-0000-4000-8000-00000000de00"}},
                                                         {{"type", "direct"}, {"tag", "direct"}}})},
                              {"route", {{"rules", Json::array()}, {"final", "proxy"}}}};
        return envelopeOf(
            {{"configuration", configuration},
             {"expiration_at", QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate).toStdString()}});
    }
    // Nothing is stored here; disconnectReports() counts these calls from the server's own record
    // of requests.
    if (path == kDisconnectPath)
        return envelopeOf(Json::object());
    // Reached only with an accepted key; an unknown API path without one has already been answered
    // with 401.
    return errorReply(404);
}

} // namespace norva::fakes

// The moc output compiles here, with the headers this file has parsed
// already, rather than in a collection file of its own.
#include "moc_demo_stack.cpp"
