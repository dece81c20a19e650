#pragma once
// Certificates for loopback TLS tests, made with the openssl command line
// into a temporary folder when a test asks for them.
//
//   trusted CA ── leaf            (key A; names localhost, 127.0.0.1)
//              └─ otherLeaf       (key B; same names)
//   rogue CA   ── rogueLeaf       (key A again: a matching key, untrusted chain)
//
// Clients trust `trustedCa` only (add it with clientSslConfiguration()).

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace norva::fakes {

// What a TLS server presents: its certificate chain and private key.
struct TlsIdentity {
    QList<QSslCertificate> chain; // leaf first
    QSslKey key;
    // The pin of the leaf computed by openssl, independently of the client.
    QString opensslPin;
};

// Runs the openssl command line in `dir`; gives its standard output, throws
// std::runtime_error when it fails.
QString runOpenssl(const QString &dir, const QStringList &args, const QByteArray &input = {});
// The pin (Base64 SHA-256 of the public key) of the certificate in
// `dir`/`certFile`, computed by openssl alone.
QString opensslPin(const QString &dir, const QString &certFile);

class TestPki {
public:
    // Makes (once per process) and returns the test certificates; throws
    // std::runtime_error when openssl fails.
    static const TestPki &instance();

    QSslCertificate trustedCa;
    QSslCertificate rogueCa;
    QString trustedCaPin; // the CA's own key: must never satisfy a leaf pin
    TlsIdentity leaf;
    TlsIdentity otherLeaf;
    TlsIdentity rogueLeaf;

    // The default configuration with the test CA added to the trusted ones.
    QSslConfiguration clientSslConfiguration() const;

private:
    TestPki();
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace norva::fakes
