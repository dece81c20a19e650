// Relay images: the time to read the payload out of a realistic document
// image and out of hostile palette images (a few KiB of PNG that decode to
// millions of pixels and announce the longest payload they can hold), in
// decoded pixels per second.
//
// Usage: bench_relay_image [runs]   (default 20)

#include "backend/relay_image.h"
#include "bench_support.h"
#include "relay_image_writer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace norva;
using namespace norva::bench;

namespace {

// A palette image of one colour but for its first row, announcing the longest
// payload its pixels can hold (capped as the reader caps it): every pixel is
// read, and the payload is not UTF-8 in the end.
QByteArray hostilePalette(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (int i = 0; i < 8; ++i)
        palette.append(qRgb(0x40 | (i >> 2 & 1), 0x80 | (i >> 1 & 1), 0xC0 | (i & 1)));
    image.setColorTable(palette);
    image.fill(0);
    const qint64 room = (qint64(width) * height * 3 - 32) / 8;
    const auto announced = quint32(std::min(room, kMaxRelayPayloadBytes));
    const auto bits = carrierBits(QByteArray(64, '\xff'), announced);
    for (std::size_t p = 0; p * 3 < bits.size(); ++p) {
        int index = 0;
        for (std::size_t b = 0; b < 3; ++b)
            index = (index << 1) | (p * 3 + b < bits.size() ? bits[p * 3 + b] : 0);
        image.scanLine(0)[p] = uchar(index);
    }
    return pngOf(image);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    struct Case {
        const char *name;
        QByteArray png;
        bool carries;
        qint64 pixels;
    };
    const Case cases[] = {
        {"document image 512x512, 3 KiB document", relayImage(relayDocument(40), 512, 512), true, 512 * 512},
        {"hostile palette 1000x1000", hostilePalette(1000, 1000), false, 1000 * 1000},
        {"hostile palette 3000x3728 (pixel cap)", hostilePalette(3000, 3728), false, 3000LL * 3728},
        {"hostile palette 12000x12000 (refused)", hostilePalette(12000, 12000), false, 0},
    };
    for (const Case &c : cases) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            const std::optional<QString> text = extractImagePayload(c.png);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (text.has_value() != c.carries)
                std::abort();
        }
        const double ms = median(times);
        std::printf("%-42s png %8lld B  median %8.2f ms", c.name, static_cast<long long>(c.png.size()), ms);
        if (c.pixels > 0)
            std::printf("  %7.1f Mpixel/s", double(c.pixels) / 1e6 / (ms / 1e3));
        std::printf("\n");
    }

    // The floor: Qt's PNG decoder alone on the image at the pixel cap.
    const QByteArray atCap = hostilePalette(3000, 3728);
    std::vector<double> decode;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (QImage::fromData(atCap, "PNG").isNull())
            std::abort();
        decode.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("%-42s %20s median %8.2f ms  %7.1f Mpixel/s\n", "PNG decode alone, 3000x3728 palette", "",
                median(decode), 3000.0 * 3728 / 1e6 / (median(decode) / 1e3));
    return 0;
}
