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

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace norva {

// The 32-byte key the relay images are written with.
std::array<std::uint8_t, 32> relayImageKey();

// Each byte's bits, most significant first.
std::vector<std::uint8_t> bytesToBits(const QByteArray &bytes);

// The document text hidden in a PNG; none when the bytes are not a PNG, the
// image is too small for the announced length, the length is zero, or the
// payload is not valid UTF-8.
std::optional<QString> extractImagePayload(const QByteArray &bytes);

} // namespace norva
