/*
 * Runs a scriptable tunnel service on loopback that answers JSON requests, one per line. Bytes
 * from a client are gathered into lines, each line is recorded and parsed, and the request goes to
 * `answer`, which picks a reply for `applyReply` to write, delay or drop. The hello has its own
 * path, outside scripts, holding and `answerDelay`. State changes go through `setTunnelState`,
 * which sends an event to the clients and runs the stats timer. Delays are Qt timers, so a running
 * event loop is needed.
 */
#include "fakes/fake_tunnel_service.h"

#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <utility>

namespace norva::fakes {

// `kind` keeps its default, `Kind::result`, so only the payload and the delay are set.
FakeTunnelService::Reply FakeTunnelService::Reply::withResult(Json result, std::chrono::milliseconds delay)
{
    Reply reply;
    reply.result = std::move(result);
    reply.delay = delay;
    return reply;
}

FakeTunnelService::Reply FakeTunnelService::Reply::withError(QString code, QString message)
{
    Reply reply;
    reply.kind = Kind::error;
    reply.error = Json{{"code", code.toStdString()}, {"message", message.toStdString()}};
    return reply;
}

FakeTunnelService::Reply FakeTunnelService::Reply::never()
{
    Reply reply;
    reply.kind = Kind::never;
    return reply;
}

FakeTunnelService::Reply FakeTunnelService::Reply::dropConnection()
{
    Reply reply;
    reply.kind = Kind::drop;
    return reply;
}

// The bytes go out as given, with no id and no newline added, so a line the client should read
// whole must bring its own '\n'.
FakeTunnelService::Reply FakeTunnelService::Reply::rawBytes(QByteArray bytes)
{
    Reply reply;
    reply.kind = Kind::raw;
    reply.raw = std::move(bytes);
    return reply;
}

// Only wires the stats timer and makes a random token; nothing listens and no file is written
// until `start`.
FakeTunnelService::FakeTunnelService(QString programDataRoot, QObject *parent)
    : QObject(parent), m_root(std::move(programDataRoot)), m_token(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    connect(&m_statsTimer, &QTimer::timeout, this, &FakeTunnelService::pushStats);
}

FakeTunnelService::~FakeTunnelService()
{
    shutDown();
}

QString FakeTunnelService::folder() const
{
    return m_root + QStringLiteral("/Norva Zorudir");
}

QString FakeTunnelService::endpointFile() const
{
    return folder() + QStringLiteral("/endpoint.json");
}

// When a server already exists this returns true at once, ignoring `port` and leaving the endpoint
// file alone.
bool FakeTunnelService::start(quint16 port)
{
    if (m_server)
        return true;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &FakeTunnelService::onNewConnection);
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
        // The failed server is removed so that the `m_server` check above does not take it for a
        // running one on the next call.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // With `port` 0 the system picks the number, so it is read back here, before `writeEndpoint`
    // puts it into the file.
    m_port = m_server->serverPort();
    return writeEndpoint();
}

void FakeTunnelService::shutDown()
{
    dropConnections();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_statsTimer.stop();
}

// The new token is set before `start`, because `start` writes it to the endpoint file. A port
// equal to the old one counts as a failed try; after five of them the service is left shut down
// and the result is false.
bool FakeTunnelService::restart()
{
    const quint16 oldPort = m_port;
    shutDown();
    m_token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (int tries = 0; tries < 5; ++tries) {
        if (!start())
            return false;
        if (m_port != oldPort)
            return true;
        shutDown(); // the system handed out the same port: try again
    }
    return false;
}

bool FakeTunnelService::writeEndpoint()
{
    if (!QDir().mkpath(folder()))
        return false;
    // QSaveFile writes to a temporary file and puts it in place on `commit`, so a client polling
    // the path does not read a half-written endpoint.
    QSaveFile file(endpointFile());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const Json endpoint{{"port", m_port}, {"token", m_token.toStdString()}};
    file.write(QByteArray::fromStdString(endpoint.dump()));
    if (!file.commit())
        return false;
    // As the service leaves them: the client reads the file only when no
    // one less privileged could have written it or its folder.
    constexpr auto read = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // In Unix terms the file gets 0644 and the folder 0755: everyone may read, only the owner may
    // write. The folder needs the execute bits as well, or the file in it could not be opened.
    return QFile::setPermissions(endpointFile(), read | QFileDevice::WriteOwner)
           && QFile::setPermissions(folder(), read | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

void FakeTunnelService::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // A pending socket is a child of the server; taking it over keeps it from being destroyed
        // together with `m_server`.
        socket->setParent(this);
        ++m_accepted;
        m_clients.append(Client{socket, {}});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_clients.removeIf([socket](const Client &c) { return c.socket == socket; });
            // This runs inside a signal of the socket itself, so the deletion waits for the event
            // loop.
            socket->deleteLater();
        });
        Q_EMIT clientConnected();
    }
}

// Counts only sockets in the connected state, so one that is still closing is left out even while
// it is in `m_clients`.
int FakeTunnelService::openConnections() const
{
    int open = 0;
    for (const Client &client : m_clients) {
        if (client.socket && client.socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

// TCP may split or join lines, so the unfinished tail is kept for the next read. If `{a}\n{b`
// arrives, `{a}` is handled and `{b` goes back into the buffer until its newline comes.
void FakeTunnelService::onReadyRead(QTcpSocket *socket)
{
    auto it = std::find_if(m_clients.begin(), m_clients.end(),
                           [socket](const Client &c) { return c.socket == socket; });
    if (it == m_clients.end())
        return;
    it->buffer += socket->readAll();
    // The loop works on a local copy because handling a line can remove the client from
    // `m_clients`, which would leave `it` dangling.
    QByteArray pending = std::exchange(it->buffer, {});
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        handleLine(socket, line);
        if (!socket->isOpen())
            return;
    }
    // handleLine may have dropped the client: look it up again.
    it = std::find_if(m_clients.begin(), m_clients.end(), [socket](const Client &c) { return c.socket == socket; });
    if (it != m_clients.end())
        it->buffer = pending;
}

void FakeTunnelService::handleLine(QTcpSocket *socket, const QByteArray &line)
{
    const QString text = QString::fromUtf8(line);
    // Recorded before parsing, so `receivedLines` also shows lines that are not valid requests;
    // those get no answer.
    m_received.append(text);
    Q_EMIT lineReceived(text);
    // With exceptions turned off, bad JSON gives a discarded value, which the next check filters
    // out.
    const Json request = Json::parse(line.toStdString(), nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("method") || !request["method"].is_string())
        return;
    const Json id = request.contains("id") ? request["id"] : Json();
    const QString method = QString::fromStdString(request["method"].get<std::string>());
    const Json params = request.contains("params") ? request["params"] : Json::object();
    answer(socket, id, method, params);
}

// Chooses the reply in a fixed order: the hello by `helloMode`, then a queued one-time reply, then
// a standing script, then the built-in behaviour. A scripted method skips the built-in part
// entirely, so a scripted "start" changes no state and sends no events.
void FakeTunnelService::answer(QTcpSocket *socket, const Json &id, const QString &method, const Json &params)
{
    if (method == QLatin1String("hello")) {
        switch (helloMode) {
        case HelloMode::neverAnswer:
            return;
        case HelloMode::drop:
            socket->disconnectFromHost();
            return;
        case HelloMode::reject:
            applyReply(socket, id, Reply::withError(QStringLiteral("unauthorized"), QStringLiteral("bad token")));
            return;
        case HelloMode::wrongVersion:
            applyReply(socket, id, Reply::withResult(Json{{"protocolVersion", 2}}));
            return;
        case HelloMode::echoTokenInVersion:
            applyReply(socket, id,
                       Reply::withResult(Json{{"protocolVersion", 2}, {"token", params.value("token", Json())}}));
            return;
        case HelloMode::echoTokenInError: {
            Reply reply;
            reply.kind = Reply::Kind::error;
            // Built by hand because the token is echoed as the JSON value it came as, while
            // `withError` takes strings.
            reply.error = Json{{"code", params.value("token", Json())}, {"message", params.value("token", Json())}};
            applyReply(socket, id, reply);
            return;
        }
        case HelloMode::answer:
            break;
        }
        const bool tokenOk = params.contains("token") && params["token"] == m_token.toStdString();
        if (!tokenOk) {
            applyReply(socket, id, Reply::withError(QStringLiteral("unauthorized"), QStringLiteral("bad token")));
            return;
        }
        applyReply(socket, id,
                   Reply::withResult(Json{{"protocolVersion", 1}, {"coreVersion", coreVersion.toStdString()}}));
        return;
    }
    // The answer, late or held back when asked to be.
    auto reply = [this, socket, &id](Reply answer) {
        // The delays add up: a script with 200 ms under an `answerDelay` of 100 ms is written
        // after 300 ms.
        answer.delay += answerDelay;
        if (m_holding)
            m_held.append({socket, id, std::move(answer)});
        else
            applyReply(socket, id, answer);
    };
    // `takeFirst` leaves an empty list in the map once the queue is used up, so emptiness is
    // checked as well as presence.
    if (auto once = m_once.find(method); once != m_once.end() && !once->isEmpty()) {
        reply(once->takeFirst());
        return;
    }
    if (auto scripted = m_scripts.constFind(method); scripted != m_scripts.constEnd()) {
        reply(*scripted);
        return;
    }
    if (method == QLatin1String("start")) {
        tunnelError.clear(); // a new start leaves an old failure behind
        reply(Reply::withResult(Json::object()));
        if (stateEventsOnStart) {
            setTunnelState(1);
            // Even with a zero delay this runs from a later turn of the event loop, so clients are
            // sent state 1 before state 2.
            QTimer::singleShot(connectDelay, this, [this]() {
                if (tunnelState != 1)
                    return; // stopped meanwhile
                connectedSince = QDateTime::currentMSecsSinceEpoch();
                setTunnelState(2);
            });
        }
    } else if (method == QLatin1String("stop")) {
        reply(Reply::withResult(Json::object()));
        connectedSince = 0;
        if (stateEventsOnStart)
            setTunnelState(0);
    } else if (method == QLatin1String("status")) {
        // The values are copied now, so a delayed or held status answer reports the tunnel as it
        // was when the request came.
        reply(Reply::withResult(
            Json{{"state", tunnelState}, {"connected_since", connectedSince}, {"error", tunnelError.toStdString()}}));
    } else {
        reply(Reply::withError(QStringLiteral("unknown_method"), method));
    }
}

// Holding ends first, and the list is emptied as it is taken. A held reply's delay starts counting
// only here, and replies whose socket is gone are skipped.
void FakeTunnelService::releaseAnswers()
{
    m_holding = false;
    for (const Held &held : std::exchange(m_held, {})) {
        if (held.socket)
            applyReply(held.socket, held.id, held.reply);
    }
}

void FakeTunnelService::applyReply(QTcpSocket *socket, const Json &id, const Reply &reply)
{
    // A delayed reply comes back to this method with its delay set to zero, which ends the
    // recursion. The id and reply are copied into the timer, and the QPointer turns null if the
    // socket is deleted meanwhile.
    if (reply.delay.count() > 0) {
        Reply now = reply;
        now.delay = {};
        QPointer<QTcpSocket> target(socket);
        QTimer::singleShot(reply.delay, this, [this, target, id, now]() {
            if (target)
                applyReply(target, id, now);
        });
        return;
    }
    switch (reply.kind) {
    case Reply::Kind::never:
        return;
    case Reply::Kind::drop:
        socket->disconnectFromHost();
        return;
    case Reply::Kind::raw:
        socket->write(reply.raw);
        return;
    case Reply::Kind::error:
        // The id is echoed as received, or as null when the request had none.
        writeTo(socket, Json{{"id", id}, {"error", reply.error}});
        return;
    case Reply::Kind::result:
        writeTo(socket, Json{{"id", id}, {"result", reply.result}});
        return;
    }
}

void FakeTunnelService::writeTo(QTcpSocket *socket, const Json &message)
{
    // `dump` without indentation escapes line breaks inside strings, so the added '\n' is the only
    // one and marks the end of the message.
    socket->write(QByteArray::fromStdString(message.dump() + '\n'));
}

// Stats run only in state 2 and only with a positive interval; any other state stops them. The
// field is set before the event goes out, so it already agrees with what clients are told.
void FakeTunnelService::setTunnelState(int state)
{
    tunnelState = state;
    sendEvent(Json{{"type", "state"}, {"state", state}});
    if (state == 2 && statsInterval.count() > 0)
        m_statsTimer.start(statsInterval);
    else if (state != 2)
        m_statsTimer.stop();
}

void FakeTunnelService::pushStats()
{
    const qint64 upSpeed = 30000;
    const qint64 downSpeed = 90000;
    // The totals grow by speed times interval: at 250 ms, `m_up` gains 30000 * 250 / 1000 = 7500.
    // Multiplying first keeps the integer division from cutting short intervals to zero.
    m_up += upSpeed * statsInterval.count() / 1000;
    m_down += downSpeed * statsInterval.count() / 1000;
    const qint64 uptime = connectedSince > 0 ? QDateTime::currentMSecsSinceEpoch() - connectedSince : 0;
    sendEvent(Json{{"type", "stats"},
                   {"up", m_up},
                   {"down", m_down},
                   {"upSpeed", upSpeed},
                   {"downSpeed", downSpeed},
                   {"uptimeMillis", uptime}});
}

void FakeTunnelService::sendEvent(const Json &event)
{
    for (const Client &client : m_clients) {
        if (client.socket)
            writeTo(client.socket, event);
    }
}

void FakeTunnelService::sendRaw(const QByteArray &bytes)
{
    for (const Client &client : m_clients) {
        if (client.socket) {
            client.socket->write(bytes);
            // Hands the bytes to the system now, where it can take them, instead of waiting for
            // the event loop.
            client.socket->flush();
        }
    }
}

void FakeTunnelService::dropConnections()
{
    // The list is copied and cleared first, and each socket is cut off from this object before
    // `abort`, so the `disconnected` handler does not run and change `m_clients` during the loop.
    // That is also why `deleteLater` is called here. `abort` discards unsent data.
    const QList<Client> clients = m_clients;
    m_clients.clear();
    for (const Client &client : clients) {
        if (client.socket) {
            client.socket->disconnect(this);
            client.socket->abort();
            client.socket->deleteLater();
        }
    }
}

// Parses the recorded lines again on each call; lines that are not JSON objects, or whose method
// is another or not a string, are passed over.
QList<Json> FakeTunnelService::requests(const QString &method) const
{
    QList<Json> found;
    for (const QString &line : m_received) {
        const Json request = Json::parse(line.toStdString(), nullptr, false);
        if (request.is_object() && request.contains("method") && request["method"] == method.toStdString())
            found.append(request);
    }
    return found;
}

// Resets only the received lines and the accepted count; open connections, scripts and held
// answers stay.
void FakeTunnelService::clearRecords()
{
    m_received.clear();
    m_accepted = 0;
}

} // namespace norva::fakes

// The moc output compiles here, with the headers this file has parsed
// already, rather than in a collection file of its own.
#include "moc_fake_tunnel_service.cpp"
