// The loopback HTTPS server of the update download benchmark, run as its own
// process so that its buffers never count in the client's memory.
// Usage: bench_file_server <folder>
// Writes the test CA's certificate to <folder>/ca.pem, listens on
// 127.0.0.1, prints "listening <port>" and serves GET /<size> with a body of
// <size> bytes (file_body.h), streamed a few MiB ahead of the client. Ends
// when its standard input closes.

#include "fakes/test_pki.h"
#include "file_body.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <cstdio>
#include <memory>

#include <unistd.h>

using namespace norva;

namespace {

constexpr qint64 kAhead = 4 * 1024 * 1024; // queued in the socket at most

struct Transfer {
    qint64 size = -1;
    qint64 sent = 0;
    QByteArray request;
};

void pump(QSslSocket *socket, Transfer &transfer)
{
    while (transfer.sent < transfer.size && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kAhead) {
        const QByteArray piece = bench::bodyPiece(transfer.sent / bench::kBodyBlock, transfer.size);
        socket->write(piece);
        transfer.sent += piece.size();
    }
    if (transfer.sent >= transfer.size && socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0)
        socket->disconnectFromHost();
}

void serve(QSslSocket *socket)
{
    auto transfer = std::make_shared<Transfer>();
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, [socket, transfer]() {
        if (transfer->size >= 0)
            pump(socket, *transfer);
    });
    QObject::connect(socket, &QSslSocket::readyRead, socket, [socket, transfer]() {
        transfer->request.append(socket->readAll());
        if (transfer->size >= 0 || !transfer->request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> line = transfer->request.left(transfer->request.indexOf("\r\n")).split(' ');
        bool ok = false;
        const qint64 size = line.size() > 1 ? line[1].mid(1).toLongLong(&ok) : -1;
        if (!ok || size < 0) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        transfer->size = size;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                      + QByteArray::number(size) + "\r\nConnection: close\r\n\r\n");
        pump(socket, *transfer);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_file_server <folder>\n");
        return 2;
    }
    const fakes::TestPki &pki = fakes::TestPki::instance();
    QFile ca(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/ca.pem"));
    if (!ca.open(QIODevice::WriteOnly) || ca.write(pki.trustedCa.toPem()) < 0)
        return 1;
    ca.close();

    QSslServer server;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(pki.leaf.chain);
    config.setPrivateKey(pki.leaf.key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(config);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server]() {
        while (server.hasPendingConnections()) {
            if (auto *socket = qobject_cast<QSslSocket *>(server.nextPendingConnection()))
                serve(socket);
        }
    });
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    // The benchmark ends this process by closing our standard input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input]() {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    std::printf("listening %d\n", int(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
