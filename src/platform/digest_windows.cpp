// The digest over Windows' CNG (BCrypt), in digest_win32.cpp.
#include "platform/digest.h"
#include "platform/digest_win32.h"

namespace norva::platform {

namespace {

// Adapts BcryptHash to the DigestEngine interface by converting pointer, size and result types.
// The member releases the CNG handles in its own destructor, so none is needed here.
class CngDigestEngine : public DigestEngine {
public:
    explicit CngDigestEngine(win32::HashKind kind) : m_hash(kind) {}
    bool valid() const { return m_hash.valid(); }

    bool update(const char *data, qsizetype size) override
    {
        // Sizes of zero or less stop here: a negative one cast to size_t would become a huge
        // length.
        return size <= 0 || m_hash.update(reinterpret_cast<const unsigned char *>(data), size_t(size));
    }

    std::optional<QByteArray> finish() override
    {
        const std::optional<std::vector<unsigned char>> bytes = m_hash.finish();
        if (!bytes)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
    }

private:
    win32::BcryptHash m_hash;
};

} // namespace

std::unique_ptr<DigestEngine> makePlatformDigestEngine(DigestAlgorithm algorithm)
{
    auto engine = std::make_unique<CngDigestEngine>(algorithm == DigestAlgorithm::sha1 ? win32::HashKind::sha1
                                                                                       : win32::HashKind::sha256);
    // The constructor cannot report a failed setup, so it is asked for here and turned into null.
    // Otherwise the failure would first show in a later update() or finish().
    if (!engine->valid())
        return nullptr;
    return engine;
}

} // namespace norva::platform
