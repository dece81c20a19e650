#pragma once
// Relay images: a PNG that carries the remote-configuration document in the
// least significant bits of its pixel bytes.
//
// Carrier: the image's pixels as 8-bit RGB bytes, row by row from the top
// left (other layouts are brought to that first: alpha is dropped, palette
// entries looked up, grey repeated in the three channels, 16-bit channels
// cut to their high byte). Only bit 0 of each carrier byte counts:
//   bytes 0..31            the payload length N, most significant bit first
//   bytes 32..32+8N-1      the payload bits, each XOR-ed with key bit (a mod 256)
// Bits are packed most significant first; the payload is UTF-8 JSON.

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace norva {

// The longest payload a relay image may carry. A document is a few KiB; this
// bounds the pixels worth decoding.
inline constexpr qint64 kMaxRelayPayloadBytes = 4 * 1024 * 1024;
// The most pixels a relay image may have: what the longest payload needs
// (32 length bytes and 8 bytes per payload byte, three bytes a pixel). A
// larger image is refused from its header, before any pixel is decoded.
inline constexpr qint64 kMaxRelayImagePixels = (32 + 8 * kMaxRelayPayloadBytes + 2) / 3;

// The 32-byte key the relay images are written with.
std::array<std::uint8_t, 32> relayImageKey();

// Each byte's bits, most significant first.
std::vector<std::uint8_t> bytesToBits(const QByteArray &bytes);

// The document text hidden in a PNG; none when the bytes are not a PNG, the
// image has more than kMaxRelayImagePixels pixels, it is too small for the
// announced length, the length is zero or above kMaxRelayPayloadBytes, or the
// payload is not valid UTF-8. Linear in the pixels that the payload covers.
std::optional<QString> extractImagePayload(const QByteArray &bytes);

// extractImagePayload on a thread of the global pool, so that decoding a
// large image never holds up the event loop. The function is pure: nothing
// but the bytes crosses threads.
QCoro::Task<std::optional<QString>> extractImagePayloadInBackground(QByteArray bytes);

} // namespace norva
