// SHA-1 and SHA-256 over CNG (digest_win32): the published vectors, whole
// and in pieces that straddle the 64-byte blocks.

#include "check.h"
#include "platform/digest_win32.h"

#include <cstdio>

using namespace norva::win32_checks;
namespace win32 = norva::platform::win32;

namespace {

// Each vector is hashed twice, in one call through hashBytes and then through a BcryptHash fed
// piece by piece, and both results are compared as text with the expected digest. hex writes the
// bytes as lowercase digits and turns a missing result into "(none)", which equals no digest, so a
// failed hash shows up as an ordinary mismatch.
std::string hex(const std::optional<std::vector<unsigned char>> &bytes)
{
    if (!bytes)
        return "(none)";
    std::string text;
    // Two digits and the terminating zero that snprintf adds.
    char pair[3];
    for (unsigned char byte : *bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

struct Vector {
    win32::HashKind kind;
    std::string input;
    const char *expected;
};

} // namespace

NORVA_WIN32_CHECK(digestKnownVectors)
{
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string million(1000000, 'a');
    const Vector vectors[] = {
        {win32::HashKind::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {win32::HashKind::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {win32::HashKind::sha1, twoBlocks, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {win32::HashKind::sha1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {win32::HashKind::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {win32::HashKind::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {win32::HashKind::sha256, twoBlocks, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {win32::HashKind::sha256, million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The sizes are taken in turn and start over after 1000. The 56-byte input goes in as 1 and
    // then min(63, 55) = 55 bytes; the million bytes are cut at 1, 64, 128, 193, 1193, 1194 and so
    // on.
    const size_t pieces[] = {1, 63, 64, 65, 1000};
    for (const Vector &vector : vectors) {
        const auto *data = reinterpret_cast<const unsigned char *>(vector.input.data());
        const std::string whole = hex(win32::hashBytes(vector.kind, data, vector.input.size()));
        if (whole != vector.expected)
            fail(outcome_, __FILE__, __LINE__, "whole: " + whole + " != " + vector.expected);

        win32::BcryptHash hash(vector.kind);
        REQUIRE(hash.valid());
        size_t at = 0;
        // An empty input never enters the loop, so finish must give the digest of no data without
        // a single update before it.
        for (size_t i = 0; at < vector.input.size(); ++i) {
            const size_t piece = std::min(pieces[i % std::size(pieces)], vector.input.size() - at);
            EXPECT(hash.update(data + at, piece));
            at += piece;
        }
        const std::string pieced = hex(hash.finish());
        if (pieced != vector.expected)
            fail(outcome_, __FILE__, __LINE__, "in pieces: " + pieced + " != " + vector.expected);
        // A finished hash takes no more data.
        EXPECT(!hash.update(data, vector.input.size()));
        EXPECT(!hash.finish().has_value());
    }
}
