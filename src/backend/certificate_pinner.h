#pragma once
// Certificate pinning of the API hosts: a server is accepted only when the
// SHA-256 of its leaf certificate's SubjectPublicKeyInfo (standard Base64,
// the RFC 7469 pin-sha256 form) is one of the pins of its host. The check
// comes on top of the platform's certificate validation, never instead of it.
// Hosts without pins are not pinned.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace norva {

// The certificate's DER bytes are not a certificate we can read.
class CertificateFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pin of a DER-encoded X.509 certificate; throws CertificateFormatError
// ("SubjectPublicKeyInfo not found" when no public-key structure is there).
QString spkiSha256Base64(const QByteArray &der);

class CertificatePinner {
public:
    CertificatePinner() = default;
    // Host names are lower-cased; lists are copied.
    explicit CertificatePinner(const QMap<QString, QStringList> &pins);

    bool isEmpty() const { return m_pinsByHost.isEmpty(); }

    // True when the host has no pins, or the certificate's pin is one of
    // them. Never throws: any parse failure rejects.
    bool checkPin(const QByteArray &der, const QString &host) const;
    // The certificate callback: a missing certificate (empty DER) rejects.
    bool acceptsCertificate(const QByteArray &der, const QString &host) const;

private:
    QMap<QString, QStringList> m_pinsByHost;
};

} // namespace norva
