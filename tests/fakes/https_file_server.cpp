/*
 * Serves scripted replies over HTTPS on a free loopback port, with a certificate made by the
 * `openssl` tool at each start. `start` must succeed before `url` or `trustInThisProcess` is used,
 * as they need its server and certificate. Each connection gets one buffer, and a complete request
 * head is answered by looking up its path, after which the connection closes.
 */
#include "fakes/https_file_server.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace norva::fakes {

// Defined here, where QSslServer is a complete type; the header only declares it, and the
// `unique_ptr` member needs the full type to delete it.
HttpsFileServer::HttpsFileServer() = default;
HttpsFileServer::~HttpsFileServer() = default;

bool HttpsFileServer::start()
{
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // Makes a self-signed certificate with an unencrypted key. The subject alternative name holds
    // the IP address because clients check it against the host in `url`.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // `waitForFinished` also returns false when the program could not be started at all.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        qWarning() << "test certificate not made:" << openssl.readAllStandardError();
        return false;
    }
    QFile certFile(cert), keyFile(key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    m_certificate = QSslCertificate(certFile.readAll());
    // The algorithm must match the `ec` key requested above, or the key comes out null.
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec);
    if (m_certificate.isNull() || m_key.isNull())
        return false;

    m_server = std::make_unique<QSslServer>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(m_certificate);
    config.setPrivateKey(m_key);
    // Clients are not asked for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(config);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this]() {
        while (m_server->hasPendingConnections()) {
            auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
            if (socket)
                handle(socket);
        }
    });
    return m_server->listen(QHostAddress::LocalHost, 0);
}

void HttpsFileServer::trustInThisProcess() const
{
    // Changes the process-wide default, so it reaches only connections that take up their
    // configuration afterwards.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(config);
}

QString HttpsFileServer::url(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path);
}

void HttpsFileServer::handle(QSslSocket *socket)
{
    // Shared with the handler so that a request head arriving in pieces adds up until its blank
    // line.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer]() {
        buffer->append(socket->readAll());
        if (!buffer->contains("\r\n\r\n"))
            return;
        // "GET /a.svg HTTP/1.1" splits into three parts and the second is the path; a query string
        // stays part of it for the lookup.
        const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        buffer->clear();
        m_requests.append(path);
        // A copy, so a later `serve` does not alter a reply already waiting on its delay.
        const Reply reply = m_replies.value(path, Reply{404, "not found", "text/plain", 0});
        auto send = [socket, reply]() {
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: "
                              + reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
                              + "\r\nConnection: close\r\n\r\n";
            socket->write(head + reply.body);
            // Closes only after the pending bytes are written.
            socket->disconnectFromHost();
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, send);
        else
            send();
    });
}

} // namespace norva::fakes
