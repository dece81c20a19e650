#pragma once
// One greeted TCP connection to the tunnel service, speaking JSON lines.
//
// Incoming bytes are split at LF, CR LF or CR and each line is decoded as
// strict UTF-8; empty lines are dropped. A malformed UTF-8 line, or a line
// longer than the cap, ends the connection. Lines with an integer "id" are
// replies and settle the pending request of that id; lines with a string
// "type" are events; everything else is ignored.
//
// Pending requests fail with DaemonProtocolException("connection closed")
// when the connection ends. A request given a time-out that passes fails
// with "<method> timed out" and closes the connection.
//
// Objects of this class are destroyed with deleteLater(): settling a request
// resumes its waiter synchronously, and that waiter may drop the connection.

#include "engine/daemon_errors.h"

#include "core/async.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;
class QTimer;

namespace norva {

using OrderedJson = nlohmann::ordered_json;

class DaemonZorudirion : public QObject {
    Q_OBJECT
public:
    DaemonZorudirion(std::unique_ptr<QTcpSocket> socket, qsizetype maxLineBytes, QObject *parent = nullptr);
    ~DaemonZorudirion() override;

    // Called for each event object while the connection is open.
    std::function<void(const OrderedJson &)> onEvent;
    // Called once, when the connection has ended (either side).
    std::function<void()> onClosed;

    bool isClosed() const { return m_closed; }

    // Sends hello with id 1: {"protocolVersion": 1, "token": token}.
    SharedCompletion<OrderedJson> sendHello(const QString &token, std::chrono::milliseconds timeout);
    // Sends a numbered request (ids 2, 3, ... for the life of the connection)
    // and returns the completion of its reply's result object. Throws
    // DaemonClientClosedError on a closed connection.
    SharedCompletion<OrderedJson> sendRequest(const QString &method, std::optional<OrderedJson> params,
                                              std::optional<std::chrono::milliseconds> timeout);

    const OrderedJson &helloReply() const { return m_helloReply; }
    void setHelloReply(OrderedJson reply) { m_helloReply = std::move(reply); }

    // Local close: stops reading, drops the socket, fails what is pending.
    void close();

private:
    struct Pending {
        SharedCompletion<OrderedJson> completion;
        QString method;
        QPointer<QTimer> timer;
    };

    SharedCompletion<OrderedJson> send(qint64 id, const QString &method, std::optional<OrderedJson> params,
                                       std::optional<std::chrono::milliseconds> timeout);
    void onReadyRead();
    void onStreamEnded();
    void consumeLine(const QByteArray &bytes);
    void handleLine(const std::string &line);
    void settle(Pending entry, const OrderedJson &reply);
    void onRequestTimeout(qint64 id);
    void failPending(const QString &reason);
    void dropSocket();

    QTcpSocket *m_socket = nullptr; // owned
    qsizetype m_maxLineBytes;
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // m_buffer's first bytes, known to hold no line end
    bool m_skipLeadingLf = false;
    std::map<qint64, Pending> m_pending;
    qint64 m_nextId = 1;
    bool m_closed = false;
    bool m_finished = false;
    OrderedJson m_helloReply = OrderedJson::object();
};

} // namespace norva
