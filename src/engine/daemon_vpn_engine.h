#pragma once
// The engine backed by the local tunnel service.
//
// The service is found through "endpoint.json" in the shared data folder
// ({"port": int, "token": string}, read anew at every connection attempt).
// At most one TCP connection to 127.0.0.1 is kept; it is greeted with hello
// (protocol version 1 and the token) and then carries numbered requests and
// the service's events, one JSON object per line. Callers that need the
// service while no connection exists share one connection attempt.
//
// Once a hello has succeeded, a lost connection is re-opened by itself with
// a doubling back-off (0.3 s up to 5 s, reset by every successful hello),
// and the service's state is published from a status request.
//
// Every request has a bounded wait; a request that is not answered in time
// fails and the connection is closed and re-opened. A slow answer is not a
// dead service: the status limit is one that a loaded machine does not
// reach, and while the connection is open a late answer is still taken (a
// status asked while the service is busy is answered when it can).
// Neither the token nor the endpoint file's text is ever logged or put in
// an error message.

#include "engine/daemon_zorudirion.h"
#include "engine/vpn_engine.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace norva {

inline constexpr std::chrono::milliseconds kDaemonSocketTimeout{2000};
inline constexpr std::chrono::milliseconds kDaemonHelloTimeout{5000};
inline constexpr std::chrono::milliseconds kDaemonStartTimeout{30000};
inline constexpr std::chrono::milliseconds kDaemonStopTimeout{10000};
inline constexpr std::chrono::milliseconds kDaemonStatusTimeout{60000};
inline constexpr std::chrono::milliseconds kDaemonInitialBackoff{300};
inline constexpr std::chrono::milliseconds kDaemonMaxBackoff{5000};
inline constexpr qsizetype kDaemonMaxLineBytes = 1024 * 1024;

struct DaemonClientOptions {
    QString endpointFile;
    std::chrono::milliseconds socketTimeout = kDaemonSocketTimeout; // opening the TCP connection
    std::chrono::milliseconds helloTimeout = kDaemonHelloTimeout;
    std::chrono::milliseconds startTimeout = kDaemonStartTimeout;
    std::chrono::milliseconds stopTimeout = kDaemonStopTimeout;
    std::chrono::milliseconds statusTimeout = kDaemonStatusTimeout;
    std::chrono::milliseconds initialBackoff = kDaemonInitialBackoff;
    std::chrono::milliseconds maxBackoff = kDaemonMaxBackoff;
    qsizetype maxLineBytes = kDaemonMaxLineBytes;
};

// The folder shared with the service: the program-data folder
// (platform/program_data.h), computed from the environment at each call.
QString sharedDataDirectory();
// "<shared data directory>/endpoint.json"
QString endpointFilePath(const QString &sharedDirectory);

// What endpoint.json names. readEndpointFile() throws std::runtime_error
// with a message that never quotes the file's text.
struct DaemonEndpoint {
    quint16 port = 0;
    QString token;
};
DaemonEndpoint readEndpointFile(const QString &path);

class DaemonVpnEngine : public VpnEngine {
    Q_OBJECT
public:
    DaemonVpnEngine(DaemonClientOptions options, QString sharedDirectory, QObject *parent = nullptr);
    ~DaemonVpnEngine() override;

    QCoro::Task<> start(VpnStartRequest request) override;
    QCoro::Task<> stop() override;
    QCoro::Task<VpnStatus> status() override;
    QCoro::Task<std::optional<VpnStatus>> answeredStatus() override;
    QCoro::Task<QString> coreVersion() override;
    QCoro::Task<QString> sharedDirectory() override;
    QCoro::Task<QList<InstalledApp>> installedApps() override;
    QCoro::Task<> removeProfile() override;
    QCoro::Task<> dispose() override;

    const DaemonClientOptions &options() const { return m_options; }
    bool isConnected() const;

Q_SIGNALS:
    // A reconnect was scheduled after `delayMs` (diagnostics and tests).
    void reconnectScheduled(qint64 delayMs);

private:
    struct LaterDeleter {
        void operator()(DaemonZorudirion *connection) const;
    };
    using ConnectionPtr = std::unique_ptr<DaemonZorudirion, LaterDeleter>;

    QCoro::Task<QPointer<DaemonZorudirion>> ensureZorudirion();
    QCoro::Task<> runAttempt(SharedCompletion<QPointer<DaemonZorudirion>> completion);
    QCoro::Task<QPointer<DaemonZorudirion>> connectToService();
    void adopt(ConnectionPtr connection);
    void onConnectionClosed(DaemonZorudirion *connection);
    void dispatchEvent(const OrderedJson &event);
    void scheduleReconnect();
    QCoro::Task<> reconnectTick();
    // The service's status; none when it could not be asked or gave no answer.
    QCoro::Task<std::optional<VpnStatus>> readStatus();
    void publishStatusAsState(const VpnStatus &status);

    DaemonClientOptions m_options;
    QString m_sharedDirectory;
    std::chrono::milliseconds m_backoff;
    ConnectionPtr m_connection;
    std::optional<SharedCompletion<QPointer<DaemonZorudirion>>> m_pendingConnect;
    QTimer m_reconnectTimer;
    bool m_disposed = false;
    bool m_reconnectArmed = false;
};

} // namespace norva
