/*
 * Computes a SHA-1 or SHA-256 digest with the platform's engine, or with Qt's hash when no engine
 * was made. The constructor makes that choice for the object's whole life, so addData and result
 * test m_fallback before they touch m_engine. Data may arrive in several pieces; result closes the
 * object, and either call after it throws.
 */
#include "platform/digest.h"

#include "platform/platform_logging.h"

#include <QCryptographicHash>

#include <atomic>
#include <stdexcept>

namespace norva::platform {

namespace {

QCryptographicHash::Algorithm qtAlgorithm(DigestAlgorithm algorithm)
{
    return algorithm == DigestAlgorithm::sha1 ? QCryptographicHash::Sha1 : QCryptographicHash::Sha256;
}

} // namespace

struct Digest::Fallback {
    explicit Fallback(DigestAlgorithm algorithm) : hash(qtAlgorithm(algorithm)) {}
    QCryptographicHash hash;
};

Digest::Digest(DigestAlgorithm algorithm) : m_engine(makePlatformDigestEngine(algorithm))
{
    if (m_engine)
        return;
    static std::atomic_bool logged = false;
    // exchange returns the earlier value, so just one caller logs even when several threads get
    // here together.
    if (!logged.exchange(true))
        qCWarning(lcPlatform) << "The platform's digest is not available; hashing with Qt's (slower)";
    m_fallback = std::make_unique<Fallback>(algorithm);
}

Digest::~Digest() = default;

void Digest::addData(QByteArrayView data)
{
    if (m_finished)
        throw std::logic_error("digest already finished");
    if (m_fallback) {
        m_fallback->hash.addData(data);
        return;
    }
    if (!m_engine->update(data.data(), data.size()))
        throw std::runtime_error("the platform's digest failed");
}

QByteArray Digest::result()
{
    if (m_finished)
        throw std::logic_error("digest already finished");
    // Set before the engine finishes, so a failed finish closes the digest too.
    m_finished = true;
    if (m_fallback)
        return m_fallback->hash.result();
    std::optional<QByteArray> bytes = m_engine->finish();
    if (!bytes)
        throw std::runtime_error("the platform's digest failed");
    return *std::move(bytes);
}

QByteArray Digest::hash(QByteArrayView data, DigestAlgorithm algorithm)
{
    Digest digest(algorithm);
    digest.addData(data);
    return digest.result();
}

} // namespace norva::platform
