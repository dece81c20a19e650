#pragma once
// The whole service side of the client on one loopback port: the backend
// API, the relays with the remote document, the rule-set files, the
// public-IP lookup and an update download over one HTTPS server, plus the
// tunnel service with a program-data folder of its own. The end-to-end tests
// run it in-process; `norva-demo-stack` serves it until killed so that a
// demo build of the client (scripts/run.sh) can be used by hand.
//
//     DemoStack stack;                          // certificates in a private temporary folder
//     stack.start();                            // throws std::runtime_error when it cannot
//     stack.apiHost();                          // "localhost:<port>", pinned with stack.pin()
//     stack.setBackendFailing(true);            // every API call answers 500 until false
//     stack.killTunnelService();                // as after a crash; restartTunnelService()
//     stack.connectRequests();                  // what the client asked to connect to
//     stack.tunnelService().requests("start");  // what it asked the tunnel service to start
//
// Everything the client sees (locations, the profile, keys) is the demo data
// below; docs/demo_stack.md describes it.

#include "fakes/fake_tunnel_service.h"
#include "fakes/scripted_http_server.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace norva::fakes {

// The certificates of a stack: one authority and one leaf for "localhost"
// and "127.0.0.1", kept in a folder. loadOrCreate() reuses a folder's files
// while the leaf is valid for another day, else makes new ones there (the
// folder mode 0700, the keys 0600).
struct DemoPki {
    QString folder;
    QString caFile; // "<folder>/ca.pem": the authority a client must trust
    QSslCertificate ca;
    TlsIdentity leaf; // leaf.opensslPin: the pin of the API host

    static DemoPki loadOrCreate(const QString &folder);
};

class DemoStack : public QObject {
    Q_OBJECT
public:
    // The one access key the backend accepts (and the Telegram flow issues).
    static constexpr const char *kDemoAccessKey = "NORVA-DEMO-2026-0001";
    // A key whose subscription has ended: every keyed call answers 402.
    static constexpr const char *kExpiredAccessKey = "NORVA-DEMO-EXPIRED-0001";
    // The address the IP-lookup service reports.
    static constexpr const char *kExitIp = "198.51.100.23";
    static constexpr const char *kBotLink = "https://t.me/NorvaZorudirDemoBot";
    // Location ids: the best-server entry and the bridge location.
    static constexpr int kBestServerId = 1;
    static constexpr int kBridgeId = 90;
    // The version offered when the update offer is on.
    static constexpr const char *kOfferedVersion = "99.0.0";
    // The one gateway nothing listens on (United States, 127.0.0.8).
    static constexpr const char *kUnreachableGateway = "us-sfo-1";

    struct Options {
        // Certificates (reused from one run to the next) and the tunnel
        // service's program-data root; a private temporary folder when empty.
        QString stateFolder;
        quint16 port = 0; // the HTTPS port; any free one when 0
        bool updateOffer = false;
        // Telegram polls answered "pending" before the one that confirms.
        int telegramPendingPolls = 2;
        // The tunnel service: from start to connected, and its stats events.
        std::chrono::milliseconds tunnelConnectDelay{300};
        std::chrono::milliseconds tunnelStatsInterval{1000};
        // Listen on 443 and 80 of every gateway's loopback address but
        // kUnreachableGateway's, so that gateway pings measure a time. Off
        // by default: tests that run side by side would compete for them.
        bool gatewayListeners = false;
    };

    DemoStack() : DemoStack(Options()) {}
    explicit DemoStack(Options options, QObject *parent = nullptr);
    ~DemoStack() override;

    // Makes or loads the certificates, listens and starts the tunnel service.
    // Throws std::runtime_error (e.g. the port is taken).
    void start();

    // What a client needs: hosts carry the port.
    quint16 port() const;
    QString apiHost() const;     // "localhost:<port>" (the client's API host)
    QString apiBaseUrl() const;  // "https://localhost:<port>/api/v1/"
    QString ipCheckHost() const; // "127.0.0.1:<port>" (answers on "/")
    QString ipCheckUrl() const;  // "https://127.0.0.1:<port>"
    QString relayUrl() const;    // a built-in relay image of the stack
    QString ruleSetHost() const; // "127.0.0.1:<port>"
    QString pin() const;         // the API host's pin
    QString caFile() const;      // PEM of the authority to trust
    QSslCertificate ca() const;
    QString programDataRoot() const; // the client's "ProgramData"
    QString endpointFile() const;    // the tunnel service's endpoint.json

    // Fault switches.
    // Every backend API call (not the relays, files and heartbeat) answers
    // 500 while on.
    void setBackendFailing(bool failing) { m_backendFailing = failing; }
    bool backendFailing() const { return m_backendFailing; }
    // Stops the tunnel service as a crash would (endpoint.json stays).
    void killTunnelService();
    // Starts it again on a new port and token; false when it cannot listen.
    bool restartTunnelService();
    // The tunnel fails under the service (its core exits): an error event
    // with `message`, and the status reports it until the next start.
    void failTunnel(const QString &message = QStringLiteral("tunnel core exited"));
    // The remote document offers kOfferedVersion (from the next relay fetch).
    void setUpdateOffer(bool offer);

    // What was received.
    ScriptedHttpServer &server() { return *m_server; }
    fakes::FakeTunnelService &tunnelService() { return *m_tunnel; }
    // Requests that reached `path` ("/api/v1/public/connection/zorudir").
    QList<RecordedRequest> requestsTo(const QString &path) const;
    // The queries of the connect requests, in order (gate_id, gateway_name).
    QList<QUrlQuery> connectRequests() const;
    int disconnectReports() const;
    // The "params" of every start the tunnel service received, in order.
    QList<fakes::Json> startRequests() const;

    // The served files: what the remote document names.
    QString ruleSetUrl(const QString &file) const; // "ru/geosite.srs" -> its URL
    QByteArray ruleSetBytes(const QString &file) const;
    QString updateUrl() const;
    QByteArray updateBytes() const;

    // The remote document as the relays deliver it now.
    QByteArray remoteDocument() const;

    // The gateway ports (with Options::gatewayListeners) that could not be
    // listened on, "127.0.0.2:443 (<reason>)"; empty when all could.
    QStringList gatewayListenFailures() const { return m_gatewayListenFailures; }

Q_SIGNALS:
    void requestReceived(const QString &path);

private:
    ScriptedReply api(const RecordedRequest &request);
    ScriptedReply relayImage();
    bool keyAccepted(const RecordedRequest &request) const;
    void listenOnGateways();

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_stateFolder;
    DemoPki m_pki;
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<fakes::FakeTunnelService> m_tunnel;
    bool m_backendFailing = false;
    QByteArray m_relayPng; // encoded once per document
    QByteArray m_relayPngFor;
    QMap<QString, int> m_telegramPolls; // login session -> polls so far
    int m_telegramSessions = 0;
    std::vector<std::unique_ptr<QTcpServer>> m_gatewayListeners;
    QStringList m_gatewayListenFailures;
};

} // namespace norva::fakes
