/*
 * Carries JSON requests and replies over one socket: each request is stored in m_pending under its
 * id, and the reply with that id settles it. Incoming bytes gather in m_buffer, onReadyRead() cuts
 * them into lines, and consumeLine() and handleLine() check them before a waiter or onEvent sees
 * them. However the connection ends, failPending() runs once, calling onClosed first and then
 * failing the remaining waiters. Handlers may close the connection while lines are still being
 * cut, so m_closed is tested again after each line. A closed object is never reopened.
 */
#include "engine/daemon_zorudirion.h"

#include "engine/engine_logging.h"

#include "core/bounded_json.h"

#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace norva {

namespace {

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence that is cut off at the end count as an error instead of being
    // kept for a next call.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The decoder call returns a proxy that does its work only when converted to a QString, so
    // this otherwise unused variable is what triggers the check.
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Without indentation the dump holds no raw line break, since those inside strings are escaped, so
// a request always stays on one line. Invalid UTF-8 is replaced instead of throwing.
std::string compact(const OrderedJson &json)
{
    return json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

} // namespace

DaemonZorudirion::DaemonZorudirion(std::unique_ptr<QTcpSocket> socket, qsizetype maxLineBytes, QObject *parent)
    : QObject(parent), m_socket(socket.release()), m_maxLineBytes(maxLineBytes)
{
    // The socket now belongs to this object. A lost connection can raise both signals connected to
    // onStreamEnded(); m_closed turns the second call into a no-op.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &DaemonZorudirion::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &DaemonZorudirion::onStreamEnded);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &DaemonZorudirion::onStreamEnded);
    // Bytes that arrived before we listened.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &DaemonZorudirion::onReadyRead, Qt::QueuedConnection);
}

// The owner is not called back from a destructor, but requests still waiting are failed so that no
// coroutine hangs. After an earlier close, failPending() returns at once.
DaemonZorudirion::~DaemonZorudirion()
{
    onClosed = nullptr;
    onEvent = nullptr;
    if (!m_closed) {
        m_closed = true;
        dropSocket();
    }
    failPending(QStringLiteral("connection closed"));
}

// Uses the fixed id 1 without touching m_nextId. Ids in m_pending must be unique, because a second
// entry under the same id would replace the first.
SharedCompletion<OrderedJson> DaemonZorudirion::sendHello(const QString &token, std::chrono::milliseconds timeout)
{
    OrderedJson params = OrderedJson::object();
    params["protocolVersion"] = 1;
    params["token"] = token.toStdString();
    return send(1, QStringLiteral("hello"), std::move(params), timeout);
}

SharedCompletion<OrderedJson> DaemonZorudirion::sendRequest(const QString &method, std::optional<OrderedJson> params,
                                                            std::optional<std::chrono::milliseconds> timeout)
{
    if (m_closed)
        throw DaemonClientClosedError();
    m_nextId += 1;
    return send(m_nextId, method, std::move(params), timeout);
}

SharedCompletion<OrderedJson> DaemonZorudirion::send(qint64 id, const QString &method,
                                                     std::optional<OrderedJson> params,
                                                     std::optional<std::chrono::milliseconds> timeout)
{
    Pending entry;
    entry.method = method;
    // Without a limit the request waits until it is answered or the connection ends.
    if (timeout) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, id]() { onRequestTimeout(id); });
        timer->start(*timeout);
        entry.timer = timer;
    }
    // Copied out because the entry moves into the map. It is registered before the write, so an
    // error raised while sending already finds it there and fails it.
    SharedCompletion<OrderedJson> completion = entry.completion;
    m_pending[id] = std::move(entry);

    OrderedJson request = OrderedJson::object();
    request["id"] = id;
    request["method"] = method.toStdString();
    if (params)
        request["params"] = std::move(*params);
    const std::string text = compact(request) + '\n';
    m_socket->write(text.data(), qint64(text.size()));
    // Hand the line to the system now, not on the event loop's next turn:
    // the request's limit runs from here, and a loop that is busy (a window
    // loading) would otherwise hold the request back past its limit while
    // the service, never asked, could not answer.
    m_socket->flush();
    return completion;
}

void DaemonZorudirion::onReadyRead()
{
    if (m_closed)
        return;
    m_buffer += m_socket->readAll();
    qsizetype start = 0;
    // The bytes before m_scanned were looked at before and hold no line
    // end: a long line that arrives in many pieces is scanned once.
    qsizetype scanFrom = m_scanned;
    while (!m_closed) {
        // The CR of a CR LF pair may end one piece and the LF begin the next: "{}\r" yields its
        // line at once, and a following "\n" is dropped here as part of the same line end.
        if (m_skipLeadingLf && start < m_buffer.size()) {
            m_skipLeadingLf = false;
            if (m_buffer.at(start) == '\n') {
                ++start;
                continue;
            }
        }
        // With 10 bytes left over and no line end among them, the next call starts looking at
        // index 10. That holds for the first line only, hence the reset to 0 below.
        qsizetype end = std::max(start, scanFrom);
        while (end < m_buffer.size() && m_buffer.at(end) != '\n' && m_buffer.at(end) != '\r')
            ++end;
        if (end == m_buffer.size())
            break;
        scanFrom = 0;
        const QByteArray line = m_buffer.mid(start, end - start);
        if (m_buffer.at(end) == '\r') {
            if (end + 1 < m_buffer.size()) {
                if (m_buffer.at(end + 1) == '\n')
                    ++end;
            } else {
                m_skipLeadingLf = true; // its LF may come with the next bytes
            }
        }
        start = end + 1;
        consumeLine(line);
    }
    if (m_closed)
        return;
    // Finished lines are removed in one step after the loop, and what stays is an unfinished line
    // that has been scanned completely.
    m_buffer.remove(0, start);
    m_scanned = m_buffer.size();
    // Checks the unfinished rest as well, so a peer that never sends a line end cannot grow the
    // buffer without bound.
    if (m_buffer.size() > m_maxLineBytes) {
        qCWarning(lcEngine) << "Service line exceeds" << m_maxLineBytes << "bytes; closing the connection";
        // close() is not used here because it would give the waiters "connection closed" instead
        // of the real reason.
        m_closed = true;
        dropSocket();
        failPending(QStringLiteral("line too long"));
    }
}

void DaemonZorudirion::consumeLine(const QByteArray &bytes)
{
    if (m_closed)
        return;
    // The size excludes the line end, and a line of exactly m_maxLineBytes is still accepted.
    if (bytes.size() > m_maxLineBytes) {
        qCWarning(lcEngine) << "Service line exceeds" << m_maxLineBytes << "bytes; closing the connection";
        m_closed = true;
        dropSocket();
        failPending(QStringLiteral("line too long"));
        return;
    }
    if (!isValidUtf8(bytes)) {
        // The line stream fails: the connection ends like a lost one.
        qCWarning(lcEngine) << "Service sent malformed UTF-8; closing the connection";
        m_closed = true;
        dropSocket();
        failPending(QStringLiteral("connection closed"));
        return;
    }
    if (!bytes.isEmpty())
        handleLine(bytes.toStdString());
}

void DaemonZorudirion::onStreamEnded()
{
    if (m_closed)
        return;
    // A last line without its line end still counts.
    if (m_socket->bytesAvailable() > 0)
        m_buffer += m_socket->readAll();
    if (!m_buffer.isEmpty()) {
        m_scanned = 0;
        // The buffer is emptied before the line is handled, so a handler that runs meanwhile does
        // not meet these bytes again.
        const QByteArray rest = std::exchange(m_buffer, {});
        consumeLine(m_skipLeadingLf && rest.startsWith('\n') ? rest.mid(1) : rest);
        if (m_closed)
            return;
    }
    qCInfo(lcEngine) << "Service connection ended:" << m_socket->errorString();
    m_closed = true;
    // The socket itself is left to the peer; it goes with this object.
    disconnect(m_socket, nullptr, this, nullptr);
    failPending(QStringLiteral("connection closed"));
}

void DaemonZorudirion::handleLine(const std::string &line)
{
    JsonReadError error = JsonReadError::none;
    OrderedJson json = parseJsonBounded(line, &error);
    if (error == JsonReadError::tooDeep) {
        // Copying or writing such a value would overflow the stack; a
        // service that sends it is broken, like one that sends overlong lines.
        qCWarning(lcEngine) << "Service line nested deeper than" << kMaxJsonDepth << "levels; closing the connection";
        m_closed = true;
        dropSocket();
        failPending(QStringLiteral("line nested too deeply"));
        return;
    }
    if (json.is_discarded() || !json.is_object()) {
        qCDebug(lcEngine) << "Ignored a service line that is not a JSON object";
        return;
    }
    auto id = json.find("id");
    // An integer "id" makes the line a reply even if it also has a "type", so the order of these
    // two tests matters.
    if (id != json.end() && id->is_number_integer()) {
        // An unsigned id above the qint64 maximum would turn negative in the lookup below; no
        // request has such an id.
        if (id->is_number_unsigned() && id->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return;
        auto it = m_pending.find(id->get<qint64>());
        if (it == m_pending.end()) {
            qCDebug(lcEngine) << "Ignored a reply without a pending request, id" << id->get<qint64>();
            return;
        }
        // Taken out of the map before it is settled, because a woken waiter may send a new request
        // and change m_pending.
        Pending entry = std::move(it->second);
        m_pending.erase(it);
        settle(std::move(entry), json);
        return;
    }
    auto type = json.find("type");
    if (type != json.end() && type->is_string()) {
        if (auto callback = onEvent) // a copy: the handler may close us
            callback(json);
        return;
    }
    qCDebug(lcEngine) << "Ignored a service line that is neither a reply nor an event";
}

// Turns a reply into the waiter's result or exception. An "error" counts only when it is an
// object, so a reply with "error": null is judged by its "result".
void DaemonZorudirion::settle(Pending entry, const OrderedJson &reply)
{
    if (entry.timer) {
        entry.timer->stop();
        entry.timer->deleteLater();
    }
    auto error = reply.find("error");
    if (error != reply.end() && error->is_object()) {
        auto code = error->find("code");
        auto message = error->find("message");
        const bool codeOk = code == error->end() || code->is_null() || code->is_string();
        const bool messageOk = message == error->end() || message->is_null() || message->is_string();
        if (!codeOk || !messageOk) {
            entry.completion.fail(std::make_exception_ptr(
                DaemonProtocolException(QStringLiteral("malformed error reply to ") + entry.method)));
            return;
        }
        const QString codeText = code != error->end() && code->is_string()
                                     ? QString::fromStdString(code->get<std::string>())
                                     : QStringLiteral("unknown");
        const QString messageText = message != error->end() && message->is_string()
                                        ? QString::fromStdString(message->get<std::string>())
                                        : QString();
        entry.completion.fail(std::make_exception_ptr(DaemonRpcException(codeText, messageText)));
        return;
    }
    auto result = reply.find("result");
    // A missing or null result succeeds with an empty object, so callers can look up members
    // without testing the kind of value first.
    if (result == reply.end() || result->is_null()) {
        entry.completion.complete(OrderedJson::object());
    } else if (result->is_object()) {
        entry.completion.complete(OrderedJson(*result));
    } else {
        entry.completion.fail(
            std::make_exception_ptr(DaemonProtocolException(QStringLiteral("malformed reply to ") + entry.method)));
    }
}

void DaemonZorudirion::onRequestTimeout(qint64 id)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Removed before close(), which fails everything still in the map with "connection closed";
    // this waiter is to get "<method> timed out" instead.
    Pending entry = std::move(it->second);
    m_pending.erase(it);
    if (entry.timer)
        entry.timer->deleteLater(); // we run inside its timeout signal
    qCWarning(lcEngine).noquote() << "Service did not answer" << entry.method << "in time; closing the connection";
    // Close first, so that whoever the failure wakes finds the connection gone.
    close();
    entry.completion.fail(
        std::make_exception_ptr(DaemonProtocolException(entry.method + QStringLiteral(" timed out"))));
}

void DaemonZorudirion::close()
{
    if (m_closed)
        return;
    m_closed = true;
    dropSocket();
    failPending(QStringLiteral("connection closed"));
}

void DaemonZorudirion::dropSocket()
{
    if (!m_socket)
        return;
    // Disconnected first, because abort() can raise signals that would lead back into
    // onStreamEnded(). Deletion is deferred since this may run inside one of the socket's own
    // signals.
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void DaemonZorudirion::failPending(const QString &reason)
{
    // m_finished is separate from m_closed because callers set m_closed before they get here; only
    // this flag tells whether the waiters have been dealt with.
    if (m_finished)
        return;
    m_finished = true;
    m_closed = true;
    // The entries move to a local, so the loop is unaffected by what the callback or a woken
    // waiter does to this object. The owner may release the connection in that callback, but must
    // not delete it at once.
    auto pending = std::exchange(m_pending, {});
    onEvent = nullptr;
    // Tell the owner first, so that the woken waiters find it up to date.
    if (auto callback = std::exchange(onClosed, nullptr))
        callback();
    for (auto &[id, entry] : pending) {
        Q_UNUSED(id);
        if (entry.timer) {
            entry.timer->stop();
            entry.timer->deleteLater();
        }
        entry.completion.fail(std::make_exception_ptr(DaemonProtocolException(reason)));
    }
}

} // namespace norva
