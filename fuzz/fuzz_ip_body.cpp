// The public-IP lookup's answer: the input is the lookup service's HTTP
// response on a real loopback connection, read by HttpIpLookupService (size
// limit, time-outs, strict UTF-8) and lookupPublicIp (status, JSON, "ip").
// When the first byte is even, the rest is the body of a "200 OK" with its
// length given; when odd, the rest is the whole response as sent, status
// line and headers included. The body cap is the client's own (64 KiB).
// An address, when given, is not blank and has no surrounding blanks;
// nothing throws and nothing hangs.

#include "fuzz_support.h"

#include "home/exit_ip.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>

NORVA_FUZZ_TARGET(ip_body)
{
    using namespace norva;
    using namespace std::chrono_literals;
    fuzz::ensureApplication();
    if (size == 0)
        return 0;
    static QByteArray response;
    static QTcpServer *server = [] {
        auto *listening = new QTcpServer;
        if (!listening->listen(QHostAddress::LocalHost, 0))
            fuzz::fail("cannot listen on loopback");
        // Answers each request with the current response, then closes.
        QObject::connect(listening, &QTcpServer::newConnection, listening, [listening]() {
            while (QTcpSocket *peer = listening->nextPendingConnection()) {
                QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
                peer->write(response);
                peer->flush();
                peer->disconnectFromHost();
            }
        });
        return listening;
    }();

    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                   + QByteArray::number(rest.size()) + "\r\n\r\n" + rest;
    } else {
        response = rest;
    }

    IpCheckLimits limits;
    limits.connectTimeout = 2s;
    limits.responseTimeout = 2s;
    limits.bodyTimeout = 2s;
    HttpIpLookupService service(limits);
    const TaskScope owner;
    const QString url = QStringLiteral("http://127.0.0.1:%1/ip").arg(server->serverPort());
    const std::optional<QString> address = fuzz::runTask(lookupPublicIp(owner.guard(), service, url));
    if (address && (address->isEmpty() || *address != address->trimmed()))
        fuzz::fail("a blank or untrimmed address was given");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
