#pragma once
// The body that bench_file_server serves and bench_update_download checks:
// `size` bytes made of one fixed pseudo-random 1 MiB block, each copy
// stamped with its index in its first 8 bytes, so no two MiB are alike and
// both sides can make it piece by piece without holding it.

#include <QByteArray>

#include <cstring>
#include <random>

namespace norva::bench {

inline constexpr qint64 kBodyBlock = 1024 * 1024;

inline const QByteArray &bodyBlock()
{
    static const QByteArray block = []() {
        QByteArray bytes(kBodyBlock, Qt::Uninitialized);
        std::mt19937_64 random(20261217);
        for (qint64 i = 0; i < kBodyBlock; i += 8) {
            const quint64 word = random();
            std::memcpy(bytes.data() + i, &word, 8);
        }
        return bytes;
    }();
    return block;
}

// The `index`-th MiB of a body of `size` bytes (shorter at the end).
inline QByteArray bodyPiece(qint64 index, qint64 size)
{
    QByteArray piece = bodyBlock();
    const quint64 stamp = quint64(index);
    std::memcpy(piece.data(), &stamp, 8);
    const qint64 left = size - index * kBodyBlock;
    if (left < kBodyBlock)
        piece.truncate(int(std::max<qint64>(0, left)));
    return piece;
}

} // namespace norva::bench
