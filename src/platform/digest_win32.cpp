// No Qt header here: see digest_win32.h.
#include "platform/digest_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace norva::platform::win32 {

namespace {

// An NTSTATUS is signed: errors and warnings are negative, while zero and positive values are
// success or information.
bool succeeded(NTSTATUS status)
{
    return status >= 0;
}

// BCryptHashData takes a 32-bit length: larger blocks go in pieces.
constexpr size_t kMaxPiece = 0x40000000;

} // namespace

// A step that fails returns early and leaves m_hash null, which is how valid(), update() and
// finish() recognise a failed setup. The algorithm handle is stored as soon as it is open, so the
// destructor closes it even when a later step fails.
BcryptHash::BcryptHash(HashKind kind)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!succeeded(BCryptOpenAlgorithmProvider(
            &algorithm, kind == HashKind::sha1 ? BCRYPT_SHA1_ALGORITHM : BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return;
    m_algorithm = algorithm;
    DWORD length = 0;
    ULONG written = 0;
    if (!succeeded(BCryptGetProperty(algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof(length),
                                     &written, 0))
        || written != sizeof(length) || length == 0 || length > 64)
        return;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // No object buffer: CNG allocates the hash object itself.
    if (!succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)))
        return;
    m_hash = hash;
    m_length = length;
}

BcryptHash::~BcryptHash()
{
    // The hash was created from the algorithm provider, so it is destroyed before the provider is
    // closed.
    if (m_hash)
        BCryptDestroyHash(m_hash);
    if (m_algorithm)
        BCryptCloseAlgorithmProvider(m_algorithm, 0);
}

bool BcryptHash::update(const unsigned char *data, size_t size)
{
    if (!m_hash)
        return false;
    while (size > 0) {
        // An input of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB. The cap also keeps the cast
        // to ULONG below from cutting off high bits of the size.
        const size_t piece = std::min(size, kMaxPiece);
        // BCryptHashData does not write the input; its parameter is not const.
        if (!succeeded(BCryptHashData(m_hash, const_cast<PUCHAR>(data), ULONG(piece), 0)))
            return false;
        data += piece;
        size -= piece;
    }
    return true;
}

std::optional<std::vector<unsigned char>> BcryptHash::finish()
{
    if (!m_hash)
        return std::nullopt;
    std::vector<unsigned char> digest(m_length, 0);
    const bool done = succeeded(BCryptFinishHash(m_hash, digest.data(), ULONG(digest.size()), 0));
    // The hash is destroyed whether or not finishing worked. Setting the handle to null makes a
    // later update() or finish() fail and keeps the destructor from destroying it a second time.
    BCryptDestroyHash(m_hash);
    m_hash = nullptr;
    if (!done)
        return std::nullopt;
    return digest;
}

std::optional<std::vector<unsigned char>> hashBytes(HashKind kind, const unsigned char *data, size_t size)
{
    BcryptHash hash(kind);
    // update() fails on a hash that was not set up even when `size` is 0, so this one test covers
    // both setup and hashing errors.
    if (!hash.update(data, size))
        return std::nullopt;
    return hash.finish();
}

} // namespace norva::platform::win32
