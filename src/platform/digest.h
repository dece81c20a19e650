#pragma once
// SHA-1 and SHA-256 digests through the platform's accelerated
// implementation: OpenSSL's EVP on Linux (the libcrypto that Qt's TLS loads
// too), CNG (BCrypt) on Windows. Both use the processor's SHA instructions
// where it has them, several times the speed of QCryptographicHash.
//
// When the platform's implementation cannot be set up, the digest is
// computed by QCryptographicHash instead (logged once): the result is the
// same, only slower.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

namespace norva::platform {

enum class DigestAlgorithm { sha1, sha256 };

// One platform digest in progress.
class DigestEngine {
public:
    virtual ~DigestEngine() = default;
    // False when the platform fails; the digest is then lost.
    virtual bool update(const char *data, qsizetype size) = 0;
    // The digest's bytes; none when the platform fails. Called once.
    virtual std::optional<QByteArray> finish() = 0;
};

// The platform's engine; null when it cannot be set up.
std::unique_ptr<DigestEngine> makePlatformDigestEngine(DigestAlgorithm algorithm);

// An incremental digest: addData() any number of times, then result() once.
class Digest {
public:
    explicit Digest(DigestAlgorithm algorithm);
    ~Digest();
    Digest(const Digest &) = delete;
    Digest &operator=(const Digest &) = delete;

    // Throws std::runtime_error when the platform's implementation fails
    // part-way (the bytes given so far cannot be hashed again here).
    void addData(QByteArrayView data);
    // The digest's bytes (20 for SHA-1, 32 for SHA-256). Throws
    // std::runtime_error as addData(), and std::logic_error when called twice.
    QByteArray result();

    // The digest of `data` in one step.
    static QByteArray hash(QByteArrayView data, DigestAlgorithm algorithm);

private:
    struct Fallback;
    std::unique_ptr<DigestEngine> m_engine;
    std::unique_ptr<Fallback> m_fallback;
    bool m_finished = false;
};

} // namespace norva::platform
