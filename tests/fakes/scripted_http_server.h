#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1, over TLS (test certificates of
// TestPki) or plain TCP. Tests and the local backend script what it answers
// per path: any status, content type and body, a delay before the reply, a
// stall, a reply held back until the test releases it, a body dripped in
// slow chunks, a connection closed mid-body, or no TLS handshake at all. It records every request it reads.
//
//     ScriptedHttpServer server;                     // HTTPS, leaf of TestPki
//     server.route("/api/v1/ping", ScriptedReply::envelope(R"({"pong":1})"));
//     server.enqueue("/api/v1/ping", ScriptedReply::withStatus(503)); // first call only
//     ... client calls server.url("/api/v1/ping") ...
//     server.requests().first().header("X-HWID");
//
// Enqueued replies are used once, in order, before the path's route; a
// request without either gets the fallback (404 with a JSON body).

#include "fakes/test_pki.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace norva::fakes {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest {
    QByteArray method;
    QString target; // as sent: path and query
    QString path;
    QUrlQuery query;
    HeaderList headers; // in the order received
    QByteArray body;

    // The first header of that name (case-insensitive); none when absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
    // The names of the headers, in order, lower-cased.
    QList<QByteArray> headerNames() const;
};

struct ScriptedReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    HeaderList headers; // extra headers, e.g. Location

    std::chrono::milliseconds delay{0}; // before the status line is sent
    bool stall = false;                 // read the request, never answer
    bool closeWithoutReply = false;     // read the request, close the connection
    // Send the body in chunks of this many bytes, `dripInterval` apart.
    int dripChunk = 0;
    std::chrono::milliseconds dripInterval{0};
    // Close after this many body bytes although Content-Length promised all.
    qsizetype closeAfterBodyBytes = -1;
    // No Content-Length: the body ends when the connection closes.
    bool omitContentLength = false;

    static ScriptedReply json(QByteArray body, int status = 200);
    // {"code":"OK","response":<payload JSON>}
    static ScriptedReply envelope(const QByteArray &payloadJson);
    static ScriptedReply text(QByteArray body, int status = 200, QByteArray contentType = "text/plain");
    static ScriptedReply withStatus(int status);
};

class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Mode { https, http };
    struct Options {
        Mode mode = Mode::https;
        // The certificate the server presents; the trusted leaf when empty.
        std::optional<TlsIdentity> identity;
        // Accept TCP connections but never answer the TLS handshake.
        bool stallHandshake = false;
        // The same for the first this many connections only.
        int stallFirstHandshakes = 0;
        // Accept TCP connections and answer the TLS handshake only after
        // this long (a slow network on the way in).
        std::chrono::milliseconds handshakeDelay{0};
        // Record each request as soon as its head is read (without its
        // body), then drop the connection without an answer.
        bool dropAfterHead = false;
        // The port to listen on; any free one when 0.
        quint16 port = 0;
    };
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    ScriptedHttpServer();
    explicit ScriptedHttpServer(Options options);
    ~ScriptedHttpServer() override;

    quint16 port() const;
    // "<host>:<port>", e.g. for an API host.
    QString authority(const QString &host = QStringLiteral("127.0.0.1")) const;
    // "https://<host>:<port><path>" (or http).
    QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const;

    void route(const QString &path, ScriptedReply reply);
    void route(const QString &path, Handler handler);
    void enqueue(const QString &path, ScriptedReply reply);
    void setFallback(Handler handler);

    // Requests for `path` are recorded but get their reply only when the
    // test calls release(path), which also ends the hold for later requests.
    void hold(const QString &path) { m_held.insert(path); }
    void release(const QString &path);

    const std::vector<RecordedRequest> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }
    int handshakeCount() const { return m_handshakes; }
    // Application bytes read on every connection (after TLS), parsed or not.
    qint64 bytesReceived() const { return m_bytesReceived; }
    void clearRecords();
    // Drops every open connection.
    void closeConnections();

Q_SIGNALS:
    void requestReceived();
    void released(const QString &path);

private:
    class Listener;
    class Connection;
    void onIncoming(qintptr descriptor);
    ScriptedReply replyFor(const RecordedRequest &request);

    Options m_options;
    Listener *m_listener;
    std::map<QString, Handler> m_routes;
    std::map<QString, std::vector<ScriptedReply>> m_queued;
    Handler m_fallback;
    std::vector<RecordedRequest> m_requests;
    QSet<QString> m_held;
    int m_connections = 0;
    int m_handshakes = 0;
    qint64 m_bytesReceived = 0;
};

} // namespace norva::fakes
