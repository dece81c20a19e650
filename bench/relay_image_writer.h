#pragma once
// The benchmarks' own relay-image writer (the tests use an independent one,
// tests/fakes/relay_png.py).

#include "backend/relay_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>

#include <cstdint>
#include <vector>

namespace norva::bench {

inline QByteArray pngOf(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// The carrier bits: the length (`announced`), then the payload XOR the key.
inline std::vector<std::uint8_t> carrierBits(const QByteArray &payload, quint32 announced)
{
    std::vector<std::uint8_t> bits;
    for (int shift = 31; shift >= 0; --shift)
        bits.push_back(std::uint8_t((announced >> shift) & 1));
    const auto key = relayImageKey();
    const auto keyBits = bytesToBits(QByteArray(reinterpret_cast<const char *>(key.data()), 32));
    const auto payloadBits = bytesToBits(payload);
    for (std::size_t a = 0; a < payloadBits.size(); ++a)
        bits.push_back(payloadBits[a] ^ keyBits[a % 256]);
    return bits;
}

// A PNG of `width` x `height` noisy RGB pixels carrying `payload`, as a relay serves it.
inline QByteArray relayImage(const QByteArray &payload, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    QRandomGenerator rng(17);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x)
            line[x] = uchar(rng.bounded(256));
    }
    const auto bits = carrierBits(payload, quint32(payload.size()));
    for (std::size_t i = 0; i < bits.size(); ++i) {
        uchar &byte = image.scanLine(int(i / std::size_t(width * 3)))[i % std::size_t(width * 3)];
        byte = uchar((byte & 0xFE) | bits[i]);
    }
    return pngOf(image);
}

// A remote-configuration document with `relays` image relays.
inline QByteArray relayDocument(int relays)
{
    QByteArray doc = R"({"email":"ops@example.org","domains":[{"actual":"api.example.org","catnip":null}],"relays":[)";
    for (int i = 0; i < relays; ++i)
        doc += (i ? "," : "") + QByteArray(R"({"type":"image","url":"https://relay)") + QByteArray::number(i)
               + R"(.example.org/ihatebees.png"})";
    return doc + "]}";
}

} // namespace norva::bench
