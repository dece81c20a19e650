// The tunnel service's JSON lines: the input is what the service sends on a
// real loopback connection after hello and two requests have been sent, so
// that replies with ids 1..3 find pending requests. The connection must
// either settle or fail each request and end cleanly; events reach onEvent.

#include "fuzz_support.h"

#include "engine/daemon_vpn_engine.h"
#include "engine/daemon_zorudirion.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>

NORVA_FUZZ_TARGET(daemon_line)
{
    using namespace norva;
    using namespace std::chrono_literals;
    fuzz::ensureApplication();
    static QTcpServer *server = [] {
        auto *listening = new QTcpServer;
        if (!listening->listen(QHostAddress::LocalHost, 0))
            fuzz::fail("cannot listen on loopback");
        return listening;
    }();

    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, server->serverPort());
    if (!socket->waitForConnected(5000) || !server->waitForNewConnection(5000))
        fuzz::fail("cannot connect on loopback");
    std::unique_ptr<QTcpSocket> peer(server->nextPendingConnection());

    auto *connection = new DaemonZorudirion(std::move(socket), kDaemonMaxLineBytes);
    bool closed = false;
    std::size_t events = 0;
    connection->onEvent = [&events](const OrderedJson &event) {
        if (!event.is_object() || !event.contains("type"))
            fuzz::fail("an event without a type reached onEvent");
        ++events;
    };
    connection->onClosed = [&closed]() { closed = true; };
    const auto hello = connection->sendHello(QStringLiteral("fuzz-token"), 10s);
    const auto status = connection->sendRequest(QStringLiteral("status"), std::nullopt, std::nullopt);
    const auto stop = connection->sendRequest(QStringLiteral("stop"), OrderedJson::object(), 10s);

    peer->write(reinterpret_cast<const char *>(data), qint64(size));
    peer->flush();
    peer->disconnectFromHost();

    QElapsedTimer clock;
    clock.start();
    while (!connection->isClosed() && clock.elapsed() < 5000)
        test::waitForEvents(std::chrono::milliseconds(20));
    if (!connection->isClosed())
        fuzz::fail("the connection did not end after the peer closed it");
    if (!hello.isDone() || !status.isDone() || !stop.isDone())
        fuzz::fail("a request is still pending after the connection ended");
    if (!closed)
        fuzz::fail("onClosed was not called");

    connection->deleteLater();
    peer.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}
