// The system's handshake time of a TCP socket on loopback: present for a
// connected socket, none for one that has no connection. Its Windows twin
// runs the same cases under Wine (win32/checks_tcp_handshake.cpp).

#include "platform/tcp_handshake.h"
#include "support/test_main.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

using namespace norva::platform;

class TcpHandshakeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void connectedLoopbackSocketHasAHandshakeTime()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(60000));
        const std::optional<std::int64_t> micros = tcpHandshakeMicros(client.socketDescriptor());
        QVERIFY(micros.has_value());
        QVERIFY2(*micros > 0 && *micros <= 600000, qPrintable(QString::number(*micros)));
    }

    void socketWithoutConnectionHasNoHandshakeTime()
    {
        const int unconnected = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(unconnected >= 0);
        QVERIFY(!tcpHandshakeMicros(unconnected).has_value());
        ::close(unconnected);

        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QVERIFY(!tcpHandshakeMicros(listener.socketDescriptor()).has_value());

        QVERIFY(!tcpHandshakeMicros(-1).has_value());
    }
};

NORVA_TEST_GUILESS_MAIN(TcpHandshakeTest)
#include "tst_tcp_handshake.moc"
