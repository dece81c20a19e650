#pragma once
// A stand-in for the local tunnel service: a TCP server on 127.0.0.1 that
// speaks the JSON-lines protocol and writes "endpoint.json" into
// "<program-data root>/Norva Zorudir".
//
// It answers hello, start, stop and status as the service does, pushes
// state, stats, log and error events, records every line it received, and
// can be scripted into faults: a rejected or unanswered hello, another
// protocol version, replies that are delayed, never sent or replaced by raw
// bytes, dropped connections, and a restart on a new port and token.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace norva::fakes {

using Json = nlohmann::ordered_json;

class FakeTunnelService : public QObject {
    Q_OBJECT
public:
    enum class HelloMode {
        answer,       // checks the token and answers protocol version 1
        reject,       // answers with the error code "unauthorized"
        neverAnswer,  // records the hello and says nothing
        wrongVersion, // answers protocol version 2
        drop,         // closes the connection instead of answering
        // Echo the token they got: protocol version 2 with a "token" member,
        // or an error whose code and message are the token.
        echoTokenInVersion,
        echoTokenInError,
    };

    // How one method is answered (replaces the built-in behaviour).
    struct Reply {
        enum class Kind { result, error, never, drop, raw } kind = Kind::result;
        Json result = Json::object();
        Json error = Json::object(); // the whole "error" member
        QByteArray raw;              // written as is, for Kind::raw
        std::chrono::milliseconds delay{0};

        static Reply withResult(Json result, std::chrono::milliseconds delay = {});
        static Reply withError(QString code, QString message);
        static Reply never();
        static Reply dropConnection();
        static Reply rawBytes(QByteArray bytes);
    };

    // `programDataRoot` is what the client reads from the "ProgramData" variable.
    explicit FakeTunnelService(QString programDataRoot, QObject *parent = nullptr);
    ~FakeTunnelService() override;

    // Listens on 127.0.0.1 (any free port when 0) and writes endpoint.json.
    bool start(quint16 port = 0);
    // Stops listening and drops every connection; endpoint.json stays behind,
    // as after a crash.
    void shutDown();
    // shutDown(), then start again on a new port with a new token.
    bool restart();

    QString folder() const;       // "<root>/Norva Zorudir"
    QString endpointFile() const; // "<folder>/endpoint.json"
    quint16 port() const { return m_port; }
    QString token() const { return m_token; }
    void setToken(QString token) { m_token = std::move(token); }
    QString coreVersion = QStringLiteral("fake-core/1.0 sing-box/1.13.8");

    // Scripting.
    HelloMode helloMode = HelloMode::answer;
    void script(const QString &method, Reply reply) { m_scripts.insert(method, std::move(reply)); }
    // For the next request of `method` only, before any script: queued
    // replies are used once each, in order.
    void scriptOnce(const QString &method, Reply reply) { m_once[method].append(std::move(reply)); }
    void clearScripts()
    {
        m_scripts.clear();
        m_once.clear();
    }
    // Every answer but the hello's is written this long after its request
    // came (a busy service); scripted delays add to it.
    std::chrono::milliseconds answerDelay{0};
    // While true, every answer but the hello's is held back, in order, until
    // releaseAnswers() writes them (a service that has not answered yet).
    void holdAnswers() { m_holding = true; }
    void releaseAnswers();
    // Requests whose answers are held now.
    int heldAnswers() const { return int(m_held.size()); }

    // Push state events around start and stop, as the service does.
    bool stateEventsOnStart = true;
    // Time from connecting to connected after a start (at once when 0).
    std::chrono::milliseconds connectDelay{0};
    // While connected, push a stats event at this interval (off when 0).
    std::chrono::milliseconds statsInterval{0};

    // The tunnel as the service reports it.
    int tunnelState = 0;
    qint64 connectedSince = 0;
    QString tunnelError;

    // To every open connection.
    void sendEvent(const Json &event);
    void sendRaw(const QByteArray &bytes);
    void dropConnections();

    // What was received: every line of every connection, in order.
    QStringList receivedLines() const { return m_received; }
    // The parsed requests of one method, in order.
    QList<Json> requests(const QString &method) const;
    int connectionsAccepted() const { return m_accepted; }
    int openConnections() const;
    void clearRecords();

Q_SIGNALS:
    void lineReceived(const QString &line);
    void clientConnected();

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handleLine(QTcpSocket *socket, const QByteArray &line);
    void answer(QTcpSocket *socket, const Json &id, const QString &method, const Json &params);
    void applyReply(QTcpSocket *socket, const Json &id, const Reply &reply);
    void writeTo(QTcpSocket *socket, const Json &message);
    void setTunnelState(int state);
    void pushStats();
    bool writeEndpoint();

    struct Held {
        QPointer<QTcpSocket> socket;
        Json id;
        Reply reply;
    };
    bool m_holding = false;
    QList<Held> m_held;

    QString m_root;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    QString m_token;
    QList<Client> m_clients;
    QMap<QString, Reply> m_scripts;
    QMap<QString, QList<Reply>> m_once;
    QStringList m_received;
    int m_accepted = 0;
    QTimer m_statsTimer;
    qint64 m_up = 0;
    qint64 m_down = 0;
};

} // namespace norva::fakes
