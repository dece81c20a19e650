/*
 * Accepts loopback connections and plays scripted replies to the requests read from them. The
 * listener passes each raw descriptor to onIncoming(), which wraps it in a TLS-capable socket and
 * attaches a Connection. That object buffers bytes, cuts out one request at a time, gets its reply
 * from replyFor(), records the request, and plays the reply at once or after release(). When a
 * reply is done, finish() returns to the buffer, so requests on one connection are answered in
 * order. Signals and timers drive all of it, so the thread's event loop must run.
 */
#include "fakes/scripted_http_server.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <stdexcept>
#include <string>

namespace norva::fakes {

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &pair : headers)
        names.append(pair.first.toLower());
    return names;
}

ScriptedReply ScriptedReply::json(QByteArray body, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The payload is spliced in unparsed, so it must itself be valid JSON: {"pong":1} gives
// {"code":"OK","response":{"pong":1}}.
ScriptedReply ScriptedReply::envelope(const QByteArray &payloadJson)
{
    return json(R"({"code":"OK","response":)" + payloadJson + "}");
}

ScriptedReply ScriptedReply::text(QByteArray body, int status, QByteArray contentType)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

ScriptedReply ScriptedReply::withStatus(int status)
{
    return json(R"({"code":"ERROR","response":null})", status);
}

// ------------------------------------------------------------------ listener

class ScriptedHttpServer::Listener : public QTcpServer {
public:
    explicit Listener(ScriptedHttpServer *owner) : QTcpServer(owner), m_owner(owner) {}

protected:
    // Replaces the base version, which would make a plain QTcpSocket; the descriptor has to go to
    // a QSslSocket instead.
    void incomingConnection(qintptr descriptor) override { m_owner->onIncoming(descriptor); }

private:
    ScriptedHttpServer *m_owner;
};

// ---------------------------------------------------------------- connection

// Reads requests one after another on one socket and plays their replies.
class ScriptedHttpServer::Connection : public QObject {
public:
    // The socket is the parent, so the deleteLater() on disconnect also frees this object, along
    // with its pending release handler.
    Connection(ScriptedHttpServer *server, QSslSocket *socket) : QObject(socket), m_server(server), m_socket(socket)
    {
        connect(socket, &QIODevice::readyRead, this, [this]() { readMore(); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void readMore()
    {
        // A handshake that is still to come reads the client's hello itself.
        if (m_server->m_options.handshakeDelay.count() > 0 && m_server->m_options.mode == Mode::https
            && !m_socket->isEncrypted())
            return;
        const QByteArray bytes = m_socket->readAll();
        m_server->m_bytesReceived += bytes.size();
        m_buffer += bytes;
        processNext();
    }

    void processNext()
    {
        // While a reply is outstanding, further requests stay in the buffer; finish() comes back
        // for them.
        if (m_busy)
            return;
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        RecordedRequest request;
        // value() yields an empty string for a missing part, so a malformed request line leaves
        // the method or target empty instead of reading out of range.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = QString::fromLatin1(first.value(1));
        // Stays 0 without a Content-Length header, and the request then ends at the blank line.
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (m_server->m_options.dropAfterHead) {
            const QUrl url(request.target);
            request.path = url.path();
            request.query = QUrlQuery(url.query());
            m_server->m_requests.push_back(request);
            Q_EMIT m_server->requestReceived();
            m_buffer.clear();
            // Set before abort() so that nothing more is parsed on this connection.
            m_busy = true;
            m_socket->abort();
            return;
        }
        // The 4 is the blank line's "\r\n\r\n". With headEnd at 60 and a length of 5, the request
        // is complete at 69 bytes; until then the next readyRead parses the head again.
        if (m_buffer.size() < headEnd + 4 + length)
            return; // the body is still on its way
        request.body = m_buffer.mid(headEnd + 4, length);
        // Bytes past this request belong to the next one and stay in the buffer.
        m_buffer.remove(0, headEnd + 4 + length);
        const QUrl url(request.target);
        request.path = url.path();
        request.query = QUrlQuery(url.query());

        // Asked before the request is recorded, so a handler that looks at requests() sees just
        // the earlier ones.
        const ScriptedReply reply = m_server->replyFor(request);
        m_server->m_requests.push_back(request);
        // Decided before the signal below, and the release handler is connected before it too: a
        // slot that calls release() straight from requestReceived is heard, and the reply isn't
        // played twice.
        const bool held = m_server->m_held.contains(request.path);
        if (held)
            holdUntilReleased(request.path, reply);
        Q_EMIT m_server->requestReceived();
        if (!held)
            play(reply);
    }

    void holdUntilReleased(const QString &path, const ScriptedReply &reply)
    {
        m_busy = true;
        // The handler must disconnect itself, but its handle exists only once connect() has
        // returned; the shared pointer lets the lambda see the value assigned afterwards.
        auto link = std::make_shared<QMetaObject::Connection>();
        *link = connect(m_server, &ScriptedHttpServer::released, this, [this, link, path, reply](const QString &which) {
            if (which != path)
                return;
            disconnect(*link);
            m_busy = false;
            play(reply);
        });
    }

    void play(const ScriptedReply &reply)
    {
        if (reply.stall) {
            // Nothing clears this flag after a stall, so later requests on the same connection go
            // unanswered as well.
            m_busy = true;
            return;
        }
        if (reply.closeWithoutReply) {
            m_socket->disconnectFromHost();
            return;
        }
        m_busy = true;
        // The reply may be sent after a delay, and the client can be gone by then.
        QPointer<QSslSocket> socket = m_socket;
        const auto send = [this, socket, reply]() {
            if (!socket)
                return;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
            if (!reply.contentType.isEmpty())
                head += "Content-Type: " + reply.contentType + "\r\n";
            if (reply.omitContentLength)
                head += "Connection: close\r\n";
            else
                head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            for (const auto &[name, value] : reply.headers)
                head += name + ": " + value + "\r\n";
            head += "\r\n";
            socket->write(head);
            QByteArray body = reply.body;
            // The head has already promised the full size: with a body of 10 and
            // closeAfterBodyBytes of 4, the client is told 10 and receives 4. A value of 0 sends
            // the head alone. Without Content-Length the whole body goes out, and the close marks
            // its end.
            if (reply.closeAfterBodyBytes >= 0 || reply.omitContentLength) {
                socket->write(reply.omitContentLength ? body : body.left(reply.closeAfterBodyBytes));
                socket->flush();
                // Closes after pending data is written, unlike abort(), which would discard it.
                socket->disconnectFromHost();
                return;
            }
            if (reply.dripChunk <= 0) {
                socket->write(body);
                finish();
                return;
            }
            drip(body, reply.dripChunk, reply.dripInterval);
        };
        if (reply.delay.count() > 0)
            QTimer::singleShot(reply.delay, m_socket, send);
        else
            send();
    }

    // Sends the first chunk at once and the others one interval apart: 10 bytes in chunks of 4 go
    // out as 4, 4 and 2, over two intervals. The socket is the timer's context, so a drip ends
    // with its connection.
    void drip(QByteArray rest, int chunk, std::chrono::milliseconds interval)
    {
        m_socket->write(rest.left(chunk));
        rest.remove(0, chunk);
        if (rest.isEmpty()) {
            finish();
            return;
        }
        QTimer::singleShot(interval, m_socket, [this, rest, chunk, interval]() { drip(rest, chunk, interval); });
    }

    void finish()
    {
        m_busy = false;
        // A request that arrived during the reply gets no readyRead of its own any more, so the
        // buffer is checked here.
        processNext();
    }

    ScriptedHttpServer *m_server;
    QSslSocket *m_socket;
    QByteArray m_buffer;
    bool m_busy = false;
};

// -------------------------------------------------------------------- server

ScriptedHttpServer::ScriptedHttpServer() : ScriptedHttpServer(Options{}) {}

ScriptedHttpServer::ScriptedHttpServer(Options options) : m_options(std::move(options)), m_listener(new Listener(this))
{
    // onIncoming() dereferences the identity in https mode, so it has to be filled by now.
    if (m_options.mode == Mode::https && !m_options.identity)
        m_options.identity = TestPki::instance().leaf;
    m_fallback = [](const RecordedRequest &) {
        return ScriptedReply::json(R"({"code":"NOT_FOUND","response":{"exception":"no such path"}})", 404);
    };
    if (!m_listener->listen(QHostAddress::LocalHost, m_options.port))
        throw std::runtime_error("scripted server could not listen on 127.0.0.1:" + std::to_string(m_options.port));
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // Runs while the members still exist; the listener and its sockets are child objects, deleted
    // later by the QObject destructor.
    closeConnections();
}

quint16 ScriptedHttpServer::port() const
{
    return m_listener->serverPort();
}

QString ScriptedHttpServer::authority(const QString &host) const
{
    return host + QLatin1Char(':') + QString::number(port());
}

QString ScriptedHttpServer::url(const QString &path, const QString &host) const
{
    const QString scheme = m_options.mode == Mode::https ? QStringLiteral("https://") : QStringLiteral("http://");
    return scheme + authority(host) + path;
}

void ScriptedHttpServer::route(const QString &path, ScriptedReply reply)
{
    m_routes[path] = [reply](const RecordedRequest &) { return reply; };
}

void ScriptedHttpServer::route(const QString &path, Handler handler)
{
    m_routes[path] = std::move(handler);
}

void ScriptedHttpServer::enqueue(const QString &path, ScriptedReply reply)
{
    m_queued[path].push_back(std::move(reply));
}

void ScriptedHttpServer::release(const QString &path)
{
    // The hold goes first: playing the held reply can lead straight on to a buffered request for
    // the same path, which must no longer be held.
    m_held.remove(path);
    Q_EMIT released(path);
}

void ScriptedHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

void ScriptedHttpServer::clearRecords()
{
    m_requests.clear();
    // onIncoming() compares this count with stallFirstHandshakes, so clearing it makes that many
    // new connections stall again. Routes, queued replies and holds are kept.
    m_connections = 0;
    m_handshakes = 0;
    m_bytesReceived = 0;
}

void ScriptedHttpServer::closeConnections()
{
    for (QSslSocket *socket : m_listener->findChildren<QSslSocket *>())
        socket->abort();
}

ScriptedReply ScriptedHttpServer::replyFor(const RecordedRequest &request)
{
    auto queued = m_queued.find(request.path);
    // A used-up queue stays in the map as an empty list, hence the second check. With two replies
    // enqueued and a route set, the third request is the first to reach the route.
    if (queued != m_queued.end() && !queued->second.empty()) {
        ScriptedReply reply = queued->second.front();
        queued->second.erase(queued->second.begin());
        return reply;
    }
    auto route = m_routes.find(request.path);
    if (route != m_routes.end())
        return route->second(request);
    return m_fallback(request);
}

void ScriptedHttpServer::onIncoming(qintptr descriptor)
{
    auto *socket = new QSslSocket(m_listener);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++m_connections;
    new Connection(this, socket);
    // The count already includes this connection: with stallFirstHandshakes at 2, connections 1
    // and 2 stop here and the third goes on to the handshake.
    if (m_options.mode == Mode::http || m_options.stallHandshake || m_connections <= m_options.stallFirstHandshakes)
        return;
    socket->setLocalCertificateChain(m_options.identity->chain);
    socket->setPrivateKey(m_options.identity->key);
    // The client isn't asked for a certificate.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::encrypted, this, [this]() { ++m_handshakes; });
    if (m_options.handshakeDelay.count() > 0) {
        // The client may disconnect during the delay, which deletes the socket; the guarded
        // pointer is then null.
        QPointer<QSslSocket> later(socket);
        QTimer::singleShot(m_options.handshakeDelay, this, [later]() {
            if (later)
                later->startServerEncryption();
        });
        return;
    }
    socket->startServerEncryption();
}

} // namespace norva::fakes

// The moc output compiles here, with the headers this file has parsed
// already, rather than in a collection file of its own.
#include "moc_scripted_http_server.cpp"
