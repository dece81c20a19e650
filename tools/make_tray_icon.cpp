// Renders assets/brand/tray_icon_source.svg into assets/brand/tray_icon.ico
// at the usual tray and shell sizes. Each entry is a 32-bit DIB with its AND
// mask, which every ICO reader (Qt's included) understands.
//
// Usage: make_tray_icon <source.svg> <out.ico>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

void put16(QByteArray &out, quint16 value)
{
    // Converting first fixes the byte order on any host, since ICO fields are little-endian.
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), 2);
}

void put32(QByteArray &out, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), 4);
}

// BITMAPINFOHEADER, BGRA rows bottom-up, then the 1-bit AND mask.
QByteArray dibEntry(const QImage &source)
{
    // Undoes the premultiplied alpha that main() renders with, and guarantees the 32-bit QRgb
    // layout that the row cast below relies on.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // Only the width is read, so the image must be square.
    const int size = image.width();
    // Mask rows are padded to whole 32-bit words: 20 pixels take 4 bytes, 40 pixels take 8.
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(size));
    put32(out, quint32(size * 2)); // colour rows plus mask rows
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    // Pixel data without the 40-byte header; for size 16 this is 1024 + 64 = 1088.
    put32(out, quint32(size * size * 4 + maskStride * size));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            const QRgb p = row[x];
            out.append(char(qBlue(p)));
            out.append(char(qGreen(p)));
            out.append(char(qRed(p)));
            out.append(char(qAlpha(p)));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray mask(maskStride, '\0');
        for (int x = 0; x < size; ++x) {
            // A set bit marks a fully transparent pixel, with the leftmost pixel in the high bit:
            // x = 10 sets 0x20 in byte 1. Partly transparent pixels stay clear and rely on their
            // alpha byte.
            if (qAlpha(image.pixel(x, y)) == 0)
                mask[x / 8] = char(mask[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(mask);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Built before the argument check because Qt removes the options it recognises from argc and
    // argv.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_tray_icon <source.svg> <out.ico>\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<int> sizes{16, 20, 24, 32, 40, 48, 64, 256};
    std::vector<QByteArray> entries;
    for (int size : sizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        // Finishes painting before dibEntry() reads the pixels.
        painter.end();
        entries.push_back(dibEntry(image));
    }
    QByteArray file;
    put16(file, 0);
    put16(file, 1);
    put16(file, quint16(sizes.size()));
    // Image data starts after the 6-byte header and one 16-byte directory record per size: 6 + 16
    // * 8 = 134.
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Width and height are one byte each, so 256 is stored as 0.
        file.append(char(sizes[i] >= 256 ? 0 : sizes[i]));
        file.append(char(sizes[i] >= 256 ? 0 : sizes[i]));
        file.append(char(0));
        file.append(char(0));
        put16(file, 1);
        put16(file, 32);
        put32(file, quint32(entries[i].size()));
        put32(file, offset);
        offset += quint32(entries[i].size());
    }
    // Must follow the order of the directory loop, because the offsets were accumulated in it.
    for (const QByteArray &entry : entries)
        file.append(entry);
    QFile out(QString::fromLocal8Bit(argv[2]));
    // A short write counts as failure too.
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
