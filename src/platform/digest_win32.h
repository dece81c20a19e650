#pragma once
// SHA-1 and SHA-256 over Windows' CNG (BCrypt) in plain C++: no Qt header, so
// that this unit also compiles with a cross compiler and runs in the Win32
// test program (tests/platform/win32). digest_windows.cpp wraps it.

#include <cstddef>
#include <optional>
#include <vector>

namespace norva::platform::win32 {

enum class HashKind { sha1, sha256 };

// One hash in progress. Handles are released when it goes out of scope.
class BcryptHash {
public:
    explicit BcryptHash(HashKind kind);
    ~BcryptHash();
    BcryptHash(const BcryptHash &) = delete;
    BcryptHash &operator=(const BcryptHash &) = delete;

    // False when CNG could not set the hash up.
    bool valid() const { return m_hash != nullptr; }
    // False when CNG fails (or the hash is not valid or already finished).
    bool update(const unsigned char *data, size_t size);
    // The digest's bytes; none when CNG fails. Ends the hash.
    std::optional<std::vector<unsigned char>> finish();

private:
    void *m_algorithm = nullptr; // BCRYPT_ALG_HANDLE
    void *m_hash = nullptr;      // BCRYPT_HASH_HANDLE
    unsigned long m_length = 0;  // digest length in bytes
};

// The digest of `size` bytes at `data` in one step; none when CNG fails.
std::optional<std::vector<unsigned char>> hashBytes(HashKind kind, const unsigned char *data, size_t size);

} // namespace norva::platform::win32
