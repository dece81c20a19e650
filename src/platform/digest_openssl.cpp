// The digest over OpenSSL's EVP interface (libcrypto), which picks the
// processor's SHA or vector instructions at run time.
#include "platform/digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace norva::platform {

namespace {

// Owns one EVP_MD_CTX, which makePlatformDigestEngine() has already initialised for its algorithm.
// The destructor frees it whether or not finish() ran; copying is deleted because two owners would
// free the same context twice.
class EvpDigestEngine : public DigestEngine {
public:
    explicit EvpDigestEngine(EVP_MD_CTX *context) : m_context(context) {}
    ~EvpDigestEngine() override { EVP_MD_CTX_free(m_context); }
    EvpDigestEngine(const EvpDigestEngine &) = delete;
    EvpDigestEngine &operator=(const EvpDigestEngine &) = delete;

    bool update(const char *data, qsizetype size) override
    {
        // A size of zero or less succeeds without reaching OpenSSL, so the cast to size_t never
        // sees a negative number. EVP calls report success as 1.
        return size <= 0 || EVP_DigestUpdate(m_context, data, size_t(size)) == 1;
    }

    std::optional<QByteArray> finish() override
    {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // OpenSSL sets `length` to the bytes it wrote, 20 for SHA-1 and 32 for SHA-256, so only
        // that part of the larger buffer is copied.
        if (EVP_DigestFinal_ex(m_context, bytes, &length) != 1)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length));
    }

private:
    EVP_MD_CTX *m_context;
};

} // namespace

std::unique_ptr<DigestEngine> makePlatformDigestEngine(DigestAlgorithm algorithm)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    if (!context)
        return nullptr;
    const EVP_MD *method = algorithm == DigestAlgorithm::sha1 ? EVP_sha1() : EVP_sha256();
    if (EVP_DigestInit_ex(context, method, nullptr) != 1) {
        // No engine owns the context yet, so this path has to free it itself.
        EVP_MD_CTX_free(context);
        return nullptr;
    }
    return std::make_unique<EvpDigestEngine>(context);
}

} // namespace norva::platform
