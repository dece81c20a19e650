#pragma once
// A small HTTPS file server on 127.0.0.1 for tests: serves scripted replies
// by path, optionally after a delay, and records the paths it was asked for.
// Its certificate is made for the run (openssl) and trusted by the test
// process through trustInThisProcess().

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QSslServer;
class QSslSocket;
class QTcpServer;

namespace norva::fakes {

class HttpsFileServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "image/svg+xml";
        int delayMs = 0;
    };

    HttpsFileServer();
    ~HttpsFileServer() override;

    // False (with a warning) when no certificate could be made or the
    // server could not listen.
    bool start();
    // Adds the server's certificate to this process's default trust.
    void trustInThisProcess() const;

    void serve(const QString &path, Reply reply) { m_replies.insert(path, std::move(reply)); }
    QString url(const QString &path) const;
    QStringList requests() const { return m_requests; }

private:
    void handle(QSslSocket *socket);

    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    std::unique_ptr<QSslServer> m_server;
    QHash<QString, Reply> m_replies;
    QStringList m_requests;
};

} // namespace norva::fakes
