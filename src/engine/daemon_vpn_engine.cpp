/*
 * Turns engine calls into requests on one shared service connection, and turns the service's
 * events into published states, stats and log entries. Callers reach the service through
 * ensureZorudirion(), which returns the open connection or joins the attempt held in
 * m_pendingConnect. An attempt reads the endpoint file, opens the socket and sends the hello, and
 * only then does adopt() store the connection. When a stored connection closes,
 * onConnectionClosed() starts a timer whose tick takes the same path again. The coroutines can
 * outlive the engine, so those that use its members after a co_await first test a QPointer to it.
 */
#include "engine/daemon_vpn_engine.h"

#include "core/bounded_json.h"
#include "core/json_members.h"
#include "engine/engine_logging.h"
#include "platform/endpoint_file.h"
#include "platform/program_data.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

namespace norva {

namespace {

// The endpoint file could not be used; never quotes the file's text.
class EndpointError : public std::runtime_error {
public:
    explicit EndpointError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The service's port did not take the connection within the limit.
class ConnectTimedOut : public EndpointError {
public:
    using EndpointError::EndpointError;
};

// The messages of this file's own exceptions are stored with toStdString(), which gives UTF-8, so
// reading them back as UTF-8 keeps non-ASCII characters intact.
QString exceptionText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Failure texts about a hello never quote the service's reply: a service
// that echoes the token would put it, in whatever escaped form, into logs
// and onto the screen. They say what was wrong instead.
QString announcedVersionText(const OrderedJson &reply)
{
    const auto version = reply.find("protocolVersion");
    if (version == reply.end())
        return QStringLiteral("the service announced no version");
    // is_number() is also true for integers, so the integer case is tested first; 2.5 falls
    // through to the double branch, and the string "1" to the last line.
    if (version->is_number_integer())
        return QStringLiteral("the service announced version %1").arg(version->get<qint64>());
    if (version->is_number())
        return QStringLiteral("the service announced version %1").arg(version->get<double>());
    return QStringLiteral("the service announced a version that is not a number");
}

// An error code is shown when it reads as one (a short word of letters,
// digits, '_', '-' and '.') and holds no part of the token.
QString helloErrorCodeText(const QString &code, const QString &token)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_.-]{1,40}$"));
    // Looks both ways: the code may hold the whole token or be a piece of it, as "bc1" is of
    // "abc123". An empty token skips the test, because every string contains the empty one and no
    // code would ever be shown.
    const bool echoesToken = !token.isEmpty() && (code.contains(token) || token.contains(code));
    if (!word.match(code).hasMatch() || echoesToken)
        return QStringLiteral("(code not shown)");
    return code;
}

// Opens a TCP connection to 127.0.0.1:port within `limit`; ends with
// TaskCancelled when `owner` goes first (the wait's socket and timer are
// its own, so nothing else would end it).
QCoro::Task<std::unique_ptr<QTcpSocket>> openSocket(quint16 port, std::chrono::milliseconds limit, ScopeGuard owner)
{
    auto socket = std::make_unique<QTcpSocket>();
    SharedCompletion<> opened;
    // Receiver for the two connections and the timer below. It is destroyed before the socket when
    // the frame ends, so no late signal or timeout can run a lambda that still points to the
    // socket.
    QObject context;
    QTcpSocket *raw = socket.get();
    QObject::connect(raw, &QTcpSocket::connected, &context, [opened]() mutable { opened.complete(); });
    QObject::connect(raw, &QTcpSocket::errorOccurred, &context, [opened, raw]() mutable {
        opened.fail(std::make_exception_ptr(EndpointError(raw->errorString())));
    });
    // Fails with its own type, so that connectToService() can tell a port that is slow to accept
    // from one that refuses.
    QTimer::singleShot(limit, &context, [opened, limit]() mutable {
        opened.fail(std::make_exception_ptr(
            ConnectTimedOut(QStringLiteral("connection timed out after %1 ms").arg(limit.count()))));
    });
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    auto waiting = owner.wait(opened);
    co_await std::move(waiting);
    co_return socket;
}

// Reads a status result strictly: a member of the wrong type makes the whole reply malformed,
// because a guessed status could be published as the tunnel's state.
VpnStatus statusFromReply(const OrderedJson &result)
{
    const auto state = numberMember(result, "state", 0);
    const auto since = numberMember(result, "connected_since", 0);
    const auto error = textMember(result, "error", QString());
    if (!state || !since || !error)
        throw DaemonProtocolException(QStringLiteral("malformed status reply"));
    VpnStatus status;
    // Only state 2 counts as running; a reply with 1 or 3 gives running == false.
    status.running = *state == 2;
    // The value is in milliseconds since the epoch. Anything below 1, such as the default 0,
    // leaves connectedSince as it was built.
    if (*since >= 1)
        status.connectedSince = QDateTime::fromMSecsSinceEpoch(*since).toLocalTime();
    if (!error->isEmpty())
        status.error = *error;
    return status;
}

} // namespace

QString sharedDataDirectory()
{
    return platform::programDataFolder();
}

QString endpointFilePath(const QString &sharedDirectory)
{
    return sharedDirectory + QDir::separator() + QStringLiteral("endpoint.json");
}

DaemonEndpoint readEndpointFile(const QString &path)
{
    // Only a regular, small file that nothing less privileged than the
    // service could have written (platform/endpoint_file.h).
    const platform::EndpointFileBytes read = platform::readEndpointFileBytes(path);
    if (!read.error.isEmpty())
        throw EndpointError(QStringLiteral("cannot read ") + read.error);
    const QByteArray &bytes = read.bytes;

    OrderedJson json;
    try {
        // parse_error derives from OrderedJson::exception, so its handler has to stay above the
        // general one; otherwise the byte position would be lost.
        json = parseJsonBoundedOrThrow(bytes);
    } catch (const JsonNestingError &) {
        throw EndpointError(QStringLiteral("malformed endpoint.json: nested deeper than %1 levels").arg(kMaxJsonDepth));
    } catch (const OrderedJson::parse_error &error) {
        // The parser's own text quotes what it read: give the position only.
        throw EndpointError(QStringLiteral("malformed endpoint.json: syntax error at byte %1").arg(error.byte));
    } catch (const OrderedJson::exception &) {
        // A number too large for any integer or floating type (the parser's
        // text quotes it, so it is not passed on).
        throw EndpointError(QStringLiteral("malformed endpoint.json: a number is out of range"));
    }
    if (!json.is_object())
        throw EndpointError(QStringLiteral("endpoint.json is not a JSON object"));
    auto port = json.find("port");
    auto token = json.find("token");
    // is_number_integer() accepts signed and unsigned integers but no floating value: 8080 passes,
    // 8080.0 and "8080" do not.
    if (port == json.end() || !port->is_number_integer() || token == json.end() || !token->is_string())
        throw EndpointError(QStringLiteral("endpoint.json missing/invalid \"port\" or \"token\""));
    // The comparison is made in the type the parser stored. A huge unsigned value read as qint64
    // could wrap to some other number, while -1 takes the signed branch and fails the lower bound.
    const bool inRange = port->is_number_unsigned()
                             ? port->get<std::uint64_t>() >= 1 && port->get<std::uint64_t>() <= 65535
                             : port->get<qint64>() >= 1 && port->get<qint64>() <= 65535;
    if (!inRange)
        throw EndpointError(QStringLiteral("endpoint.json \"port\" is outside 1..65535"));
    // The range check above makes the narrowing to quint16 lossless.
    return {quint16(port->get<qint64>()), QString::fromStdString(token->get<std::string>())};
}

// Deletion is deferred because the engine lets go of a connection from inside that connection's
// own onClosed callback. failPending() still has waiters to fail after the callback returns, so
// the object must live on until control is back in the event loop.
void DaemonVpnEngine::LaterDeleter::operator()(DaemonZorudirion *connection) const
{
    connection->deleteLater();
}

// m_backoff reads m_options, not the parameter, which has been moved from by then. This relies on
// m_options being declared before m_backoff in the class.
DaemonVpnEngine::DaemonVpnEngine(DaemonClientOptions options, QString sharedDirectory, QObject *parent)
    : VpnEngine(parent), m_options(std::move(options)), m_sharedDirectory(std::move(sharedDirectory)),
      m_backoff(m_options.initialBackoff)
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this]() {
        // The task gets a guarded pointer instead of `this`, so a reconnect that starts after the
        // engine is gone does nothing.
        QPointer<DaemonVpnEngine> self(this);
        tasksOf(this).spawn(QStringLiteral("tunnel service reconnect"), [self]() -> QCoro::Task<> {
            if (self)
                co_await self->reconnectTick();
        });
    });
}

// The callbacks set in adopt() capture `this`, and the connection outlives the engine until its
// deferred delete runs. Both are therefore cleared before the connection is released.
DaemonVpnEngine::~DaemonVpnEngine()
{
    m_disposed = true;
    m_reconnectTimer.stop();
    if (m_connection) {
        // Its waiters are failed when it is deleted, after this object is gone.
        m_connection->onClosed = nullptr;
        m_connection->onEvent = nullptr;
        m_connection.reset();
    }
}

// A stored connection can already be closed: it marks itself closed before it calls onClosed, and
// only that call clears m_connection.
bool DaemonVpnEngine::isConnected() const
{
    return m_connection && !m_connection->isClosed();
}

// Returns the live connection, or waits for the one attempt that all callers share. A failed
// attempt throws the same exception to each of its waiters, and the next call starts a new one.
QCoro::Task<QPointer<DaemonZorudirion>> DaemonVpnEngine::ensureZorudirion()
{
    if (m_disposed)
        throw DaemonUnavailableException(QStringLiteral("engine disposed"));
    if (isConnected())
        co_return QPointer<DaemonZorudirion>(m_connection.get());
    if (!m_pendingConnect) {
        SharedCompletion<QPointer<DaemonZorudirion>> attempt;
        // Stored before runAttempt() is called. In the other order, an attempt that ends at once
        // would clear the member first and then be stored as pending, and later callers would be
        // given its old result.
        m_pendingConnect = attempt;
        runAttempt(attempt); // may finish (and forget the attempt) before it returns
        co_return co_await attempt.wait();
    }
    // A copy, because runAttempt() resets the member while this caller is still waiting.
    auto attempt = *m_pendingConnect;
    co_return co_await attempt.wait();
}

// Runs one attempt and passes its outcome to the waiters. Nobody awaits the returned task, so
// every exception is caught here and travels through `completion`, which the frame owns and can
// settle even when the engine is gone.
QCoro::Task<> DaemonVpnEngine::runAttempt(SharedCompletion<QPointer<DaemonZorudirion>> completion)
{
    QPointer<DaemonVpnEngine> self(this);
    std::exception_ptr failure;
    QPointer<DaemonZorudirion> connection;
    try {
        connection = co_await connectToService();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the waiters wake, so that one which asks for a connection again starts a new
    // attempt instead of joining this finished one.
    if (self)
        self->m_pendingConnect.reset();
    if (failure)
        completion.fail(failure);
    else
        completion.complete(connection);
}

// Makes one full attempt: endpoint file, socket, hello, version check, adoption. Failures before
// the hello become DaemonUnavailableException and a bad hello becomes DaemonProtocolException; an
// engine that goes away meanwhile counts as unavailable.
QCoro::Task<QPointer<DaemonZorudirion>> DaemonVpnEngine::connectToService()
{
    QPointer<DaemonVpnEngine> self(this);
    // A copy, since the limits are still needed after waits during which the engine may be
    // destroyed.
    const DaemonClientOptions options = m_options;
    // The socket and the connection below belong to this frame until the
    // engine adopts the connection: their waits end when the engine goes.
    const ScopeGuard owner = tasksOf(this).guard();

    // Endpoint file and TCP connection.
    std::unique_ptr<QTcpSocket> socket;
    QString token;
    QString unreachable;
    bool timedOut = false;
    // ConnectTimedOut is a std::exception too, so its handler comes first; otherwise the timedOut
    // flag would never be set.
    try {
        const DaemonEndpoint endpoint = readEndpointFile(options.endpointFile);
        token = endpoint.token;
        socket = co_await openSocket(endpoint.port, options.socketTimeout, owner);
    } catch (const ConnectTimedOut &error) {
        unreachable = exceptionText(error);
        timedOut = true;
    } catch (const std::exception &error) {
        unreachable = exceptionText(error);
    } catch (const TaskCancelled &) {
        throw DaemonUnavailableException(QStringLiteral("engine disposed"));
    }
    // `socket` is still null exactly when one of the handlers above stored a reason. The flag
    // travels with the exception because answeredStatus() treats a slow port differently from an
    // absent service.
    if (!socket) {
        qCInfo(lcEngine).noquote() << "Tunnel service unreachable:" << unreachable;
        throw DaemonUnavailableException(QStringLiteral("daemon unreachable: ") + unreachable, timedOut);
    }

    // Hello.
    ConnectionPtr connection(new DaemonZorudirion(std::move(socket), options.maxLineBytes));
    // No callbacks are set on the connection yet, so an event that arrives before adoption is
    // dropped, and a loss during the hello shows up only as a failed `reply`.
    auto reply = connection->sendHello(token, options.helloTimeout);
    OrderedJson helloReply;
    std::exception_ptr failure;
    try {
        auto waiting = owner.wait(reply);
        helloReply = co_await std::move(waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Closed once here for every kind of failure, before the exception is sorted and
        // translated below.
        connection->close();
        try {
            std::rethrow_exception(failure);
        } catch (const DaemonRpcException &error) {
            // Only the code is used, after a check against the token; the service's free message
            // text is left out.
            throw DaemonProtocolException(QStringLiteral("hello rejected: ") + helloErrorCodeText(error.code(), token));
        } catch (const DaemonProtocolException &) {
            // Already in its final form, for example "hello timed out" from onRequestTimeout().
            // This handler must precede the general one, which would wrap the text a second time.
            throw;
        } catch (const std::exception &error) {
            throw DaemonProtocolException(QStringLiteral("hello failed: ") + exceptionText(error));
        } catch (const TaskCancelled &) {
            throw DaemonUnavailableException(QStringLiteral("engine disposed"));
        }
    }
    auto version = helloReply.find("protocolVersion");
    // Compared as a double, so both 1 and 1.0 are accepted, while 2, 1.5 and the string "1" are
    // refused.
    if (version == helloReply.end() || !version->is_number() || version->get<double>() != 1.0) {
        connection->close();
        throw DaemonProtocolException(QStringLiteral("protocol version mismatch: ") + announcedVersionText(helloReply));
    }
    // Kept on the connection because coreVersion() answers from it later. It is moved away here,
    // so the version check and its error text have to come first.
    connection->setHelloReply(std::move(helloReply));

    // dispose() can close only a connection that is already in m_connection. One that finishes its
    // hello after dispose() has run is caught here, or a disposed engine would adopt it.
    if (!self || self->m_disposed) {
        connection->close();
        throw DaemonUnavailableException(QStringLiteral("engine disposed"));
    }
    // Taken before the move, which leaves `connection` empty.
    QPointer<DaemonZorudirion> result(connection.get());
    self->adopt(std::move(connection));
    co_return result;
}

// Makes the connection the engine's own. From here on a loss leads to a reconnect; before the
// first successful hello m_reconnectArmed is false and scheduleReconnect() does nothing.
void DaemonVpnEngine::adopt(ConnectionPtr connection)
{
    DaemonZorudirion *raw = connection.get();
    m_connection = std::move(connection);
    m_reconnectArmed = true;
    m_backoff = m_options.initialBackoff;
    raw->onEvent = [this](const OrderedJson &event) {
        if (!m_disposed)
            dispatchEvent(event);
    };
    // `raw` is passed along so that onConnectionClosed() can check that the connection which
    // closed is the one still held.
    raw->onClosed = [this, raw]() { onConnectionClosed(raw); };
    qCInfo(lcEngine) << "Connected to the tunnel service";
}

// Runs inside the closing connection's failPending(), before its waiters are woken, so that they
// find m_connection empty and can ask for a new connection.
void DaemonVpnEngine::onConnectionClosed(DaemonZorudirion *connection)
{
    if (m_disposed || m_connection.get() != connection)
        return;
    m_connection.reset();
    scheduleReconnect();
}

// Translates one event into published values. handleLine() passes on only objects whose "type" is
// a string, so the read below cannot throw; a type without a branch here is ignored.
void DaemonVpnEngine::dispatchEvent(const OrderedJson &event)
{
    const std::string type = event.at("type").get<std::string>();
    if (type == "state") {
        const auto state = numberMember(event, "state", 0);
        if (!state) {
            qCWarning(lcEngine) << "Dropped a state event whose \"state\" is not a number";
            return;
        }
        publishState(vpnStateFromNumber(*state));
    } else if (type == "stats") {
        const auto up = numberMember(event, "up", 0);
        const auto down = numberMember(event, "down", 0);
        const auto upSpeed = numberMember(event, "upSpeed", 0);
        const auto downSpeed = numberMember(event, "downSpeed", 0);
        const auto uptime = numberMember(event, "uptimeMillis", 0);
        // One bad member drops the whole event, so counters from a partly readable event are never
        // mixed with defaults.
        if (!up || !down || !upSpeed || !downSpeed || !uptime) {
            qCWarning(lcEngine) << "Dropped a stats event with a member that is not a number";
            return;
        }
        publishStats({*up, *down, *upSpeed, *downSpeed, std::chrono::milliseconds(*uptime)});
    } else if (type == "log") {
        const auto level = numberMember(event, "level", 4);
        const auto message = textMember(event, "message", QString());
        if (!level || !message) {
            qCWarning(lcEngine) << "Dropped a log event with a member of the wrong type";
            return;
        }
        // The time is that of arrival in this process; the event's own members are not consulted
        // for it.
        publishLog({QDateTime::currentDateTime(), engineLogLevelFromNumber(*level), *message});
    } else if (type == "error") {
        // The error matters more than its text: a text of another type reads as absent.
        const QString fallback = QStringLiteral("error");
        const QString message = textMember(event, "message", fallback).value_or(fallback);
        // A listener may delete the engine while the state is being published, so the pointer is
        // tested before the log entry follows.
        QPointer<DaemonVpnEngine> self(this);
        publishState(VpnZorudirionState::error);
        if (self)
            publishLog({QDateTime::currentDateTime(), EngineLogLevel::error, message});
    }
}

// Starting a timer that already runs restarts it, so at most one reconnect is waiting at a time.
void DaemonVpnEngine::scheduleReconnect()
{
    if (m_disposed || !m_reconnectArmed)
        return;
    qCInfo(lcEngine) << "Reconnecting to the tunnel service in" << m_backoff.count() << "ms";
    m_reconnectTimer.start(m_backoff);
    Q_EMIT reconnectScheduled(m_backoff.count());
}

QCoro::Task<> DaemonVpnEngine::reconnectTick()
{
    QPointer<DaemonVpnEngine> self(this);
    // Doubled before the attempt, because a successful one resets it in adopt() and a later
    // doubling would undo that. With the default options, failures in a row wait 300, 600, 1200,
    // 2400, 4800 and then 5000 ms, since 9600 is capped.
    m_backoff = std::min(m_backoff * 2, m_options.maxBackoff);
    bool failed = false;
    try {
        co_await ensureZorudirion();
    } catch (const DaemonUnavailableException &) {
        failed = true;
    } catch (const DaemonProtocolException &) {
        failed = true;
    }
    if (!self || self->m_disposed)
        co_return;
    // Only a failed attempt is rescheduled here; a connection lost after adoption schedules its
    // own reconnect through onConnectionClosed().
    if (failed) {
        self->scheduleReconnect();
        co_return;
    }
    // Only a status the service gave is published: an unanswered request
    // says nothing about the tunnel (its connection is closed, and the next
    // reconnect asks again).
    const std::optional<VpnStatus> current = co_await self->readStatus();
    if (self && current)
        self->publishStatusAsState(*current);
}

// An error outranks the running flag: a status that has both is published as error.
void DaemonVpnEngine::publishStatusAsState(const VpnStatus &status)
{
    if (status.error)
        publishState(VpnZorudirionState::error);
    else if (status.running)
        publishState(VpnZorudirionState::connected);
    else
        publishState(VpnZorudirionState::disconnected);
}

// Sends the start request, connecting first if needed. A failed hello is reported as an
// unavailable service with its reason kept, while an error reply to the request itself reaches the
// caller as DaemonRpcException.
QCoro::Task<> DaemonVpnEngine::start(VpnStartRequest request)
{
    QPointer<DaemonVpnEngine> self(this);
    QPointer<DaemonZorudirion> connection;
    std::optional<QString> protocolError;
    try {
        connection = co_await ensureZorudirion();
    } catch (const DaemonProtocolException &error) {
        protocolError = exceptionText(error);
    }
    if (protocolError)
        throw DaemonUnavailableException(QStringLiteral("daemon protocol error: ") + *protocolError);
    // The connection can close between the end of the attempt and this coroutine's turn.
    // sendRequest() would then throw a logic error, so the case is turned into an ordinary
    // protocol failure.
    if (!self || !connection || connection->isClosed())
        throw DaemonProtocolException(QStringLiteral("connection closed"));

    OrderedJson params = OrderedJson::object();
    params["configuration"] = request.configuration.toStdString();
    // The options travel as a string that itself holds JSON, not as a nested object. Invalid UTF-8
    // is replaced, where the default handler would throw.
    params["localOptionsJson"] = toLocalOptions(request).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    auto reply = connection->sendRequest(QStringLiteral("start"), std::move(params), self->m_options.startTimeout);
    co_await reply.wait();
}

QCoro::Task<> DaemonVpnEngine::stop()
{
    QPointer<DaemonVpnEngine> self(this);
    QPointer<DaemonZorudirion> connection;
    try {
        connection = co_await ensureZorudirion();
    } catch (const DaemonUnavailableException &) {
        co_return; // nothing to stop when the service cannot be reached
    }
    // A service that answers but fails its hello may still run a tunnel: that
    // DaemonProtocolException passes to the caller instead of a quiet success.
    if (!self || !connection)
        co_return;
    if (connection->isClosed())
        throw DaemonProtocolException(QStringLiteral("connection closed"));
    auto reply = connection->sendRequest(QStringLiteral("stop"), std::nullopt, self->m_options.stopTimeout);
    co_await reply.wait();
}

// Does just what stop() does, including its quiet return when the service cannot be reached.
QCoro::Task<> DaemonVpnEngine::removeProfile()
{
    co_await stop();
}

// An unanswered request gives a default status here, which looks the same as "no tunnel";
// answeredStatus() keeps the two apart.
QCoro::Task<VpnStatus> DaemonVpnEngine::status()
{
    const std::optional<VpnStatus> status = co_await readStatus();
    co_return status.value_or(VpnStatus{});
}

// Separates "no tunnel" from "unknown": an absent service gives a default status, and a slow or
// failing one gives nullopt, so a caller does not take silence for a stopped tunnel.
QCoro::Task<std::optional<VpnStatus>> DaemonVpnEngine::answeredStatus()
{
    QPointer<DaemonVpnEngine> self(this);
    enum class Reached { yes, notThere, noAnswer } reached = Reached::yes;
    try {
        co_await ensureZorudirion();
    } catch (const DaemonUnavailableException &error) {
        // No service to ask (no endpoint file, nothing listening, the
        // engine disposed): no tunnel runs through it. A port that did not
        // take the connection in time says nothing.
        reached = error.timedOut() ? Reached::noAnswer : Reached::notThere;
    } catch (const std::exception &error) {
        // A hello that failed or was not answered in time: no answer.
        qCDebug(lcEngine) << "Status unavailable:" << error.what();
        reached = Reached::noAnswer;
    }
    if (reached == Reached::notThere)
        co_return VpnStatus{};
    if (reached == Reached::noAnswer || !self)
        co_return std::nullopt;
    co_return co_await self->readStatus();
}

// Every std::exception on the way, be it a failed connect, an error reply, a timeout or a
// malformed status, ends as nullopt. After a timeout the connection has already been closed by
// onRequestTimeout().
QCoro::Task<std::optional<VpnStatus>> DaemonVpnEngine::readStatus()
{
    QPointer<DaemonVpnEngine> self(this);
    try {
        QPointer<DaemonZorudirion> connection = co_await ensureZorudirion();
        if (!self || !connection || connection->isClosed())
            co_return std::nullopt;
        auto reply = connection->sendRequest(QStringLiteral("status"), std::nullopt, self->m_options.statusTimeout);
        const OrderedJson result = co_await reply.wait();
        co_return statusFromReply(result);
    } catch (const std::exception &error) {
        qCDebug(lcEngine) << "Status unavailable:" << error.what();
    }
    co_return std::nullopt;
}

// Answers from the stored hello reply without a request of its own. The reference stays valid
// because nothing is awaited while it is in use.
QCoro::Task<QString> DaemonVpnEngine::coreVersion()
{
    try {
        QPointer<DaemonZorudirion> connection = co_await ensureZorudirion();
        if (connection) {
            const OrderedJson &reply = connection->helloReply();
            auto version = reply.find("coreVersion");
            if (version != reply.end() && version->is_string())
                co_return QString::fromStdString(version->get<std::string>());
        }
    } catch (const std::exception &error) {
        qCDebug(lcEngine) << "Core version unavailable:" << error.what();
    }
    co_return QString();
}

QCoro::Task<QString> DaemonVpnEngine::sharedDirectory()
{
    co_return QString(m_sharedDirectory);
}

QCoro::Task<QList<InstalledApp>> DaemonVpnEngine::installedApps()
{
    co_return QList<InstalledApp>();
}

// Ends the engine for good: ensureZorudirion() throws from now on. The flag is set first, so that
// the close below does not schedule a reconnect.
QCoro::Task<> DaemonVpnEngine::dispose()
{
    m_disposed = true;
    m_reconnectTimer.stop();
    // Moved into a local, so the waiters woken by close() already find m_connection empty. A
    // second call finds nothing to close.
    if (ConnectionPtr connection = std::move(m_connection))
        connection->close();
    closeStreams();
    co_return;
}

} // namespace norva
