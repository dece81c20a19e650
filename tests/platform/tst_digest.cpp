// The platform digest: the published SHA-1 and SHA-256 vectors, fed whole and
// in pieces that straddle the 64-byte blocks, and the installer's file digest
// of a large generated file against QCryptographicHash.

#include "platform/digest.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "update/update_installer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace norva;
using namespace norva::platform;

// Runs three test slots that share no state, the first repeated for each row of its data table.
// They hold the digest to one contract: hashing in one call and hashing piece by piece must agree,
// and a finished object must refuse further use. The last slot takes the installer's route
// instead, where a task is driven to its value by runTask. Declaring the metatype lets the
// algorithm enum travel through a test data column.
Q_DECLARE_METATYPE(norva::platform::DigestAlgorithm)

class DigestTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void knownVectors_data()
    {
        // Each row must stream its values in this column order and with these exact types, so text
        // is wrapped in QByteArray: Qt Test would store a bare literal as a QString. Expected
        // values are lowercase hex, as toHex() writes them.
        QTest::addColumn<DigestAlgorithm>("algorithm");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // 56 bytes: the padding byte and the 8-byte length no longer fit in the first 64-byte
        // block, so padding spills into a second.
        const QByteArray twoBlocks("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
        const QByteArray million(1000000, 'a');
        QTest::newRow("sha1 empty") << DigestAlgorithm::sha1 << QByteArray()
                                    << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        QTest::newRow("sha1 abc") << DigestAlgorithm::sha1 << QByteArray("abc")
                                  << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
        QTest::newRow("sha1 448 bits") << DigestAlgorithm::sha1 << twoBlocks
                                       << QByteArray("84983e441c3bd26ebaae4aa1f95129e5e54670f1");
        QTest::newRow("sha1 million a") << DigestAlgorithm::sha1 << million
                                        << QByteArray("34aa973cd4c4daa4f61eeb2bdbad27316534016f");
        QTest::newRow("sha256 empty") << DigestAlgorithm::sha256 << QByteArray()
                                      << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("sha256 abc") << DigestAlgorithm::sha256 << QByteArray("abc")
                                    << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("sha256 448 bits") << DigestAlgorithm::sha256 << twoBlocks
                                         << QByteArray(
                                                "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        QTest::newRow("sha256 million a")
            << DigestAlgorithm::sha256 << million
            << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    }

    void knownVectors()
    {
        QFETCH(DigestAlgorithm, algorithm);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(Digest::hash(input, algorithm).toHex(), expected);
        // The same bytes in pieces of 1, 63, 64, 65 and 1000 bytes, in turn.
        const qsizetype pieces[] = {1, 63, 64, 65, 1000};
        Digest digest(algorithm);
        qsizetype at = 0;
        // Empty input skips the loop, so result() is also tested with no data added. The 56-byte
        // input goes in as 1 and 55 bytes. For the million bytes, 1 + 63 fills a block exactly, 64
        // is a whole block, and 65 leaves one byte pending before the 1000.
        for (size_t i = 0; at < input.size(); ++i) {
            const qsizetype piece = std::min(pieces[i % std::size(pieces)], input.size() - at);
            digest.addData(QByteArrayView(input).sliced(at, piece));
            at += piece;
        }
        QCOMPARE(digest.result().toHex(), expected);
    }

    void resultIsGivenOnce()
    {
        Digest digest(DigestAlgorithm::sha256);
        digest.addData("abc");
        // 32 raw bytes, not the 64 hex digits compared above.
        QCOMPARE(digest.result().size(), 32);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, digest.result());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, digest.addData("more"));
    }

    // A file larger than the installer digest's read buffer and its yield
    // interval, of a length that is no multiple of either, generated from a
    // fixed seed: its streamed digest equals Qt's over the same bytes.
    void largeFileMatchesQtDigest()
    {
        // Declared before the file, so on an early return the file closes before the directory is
        // removed.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("installer.exe"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QRandomGenerator generator(20261217);
        QCryptographicHash expected(QCryptographicHash::Sha256);
        QByteArray block(1024 * 1024 + 7, '\0');
        for (int i = 0; i < 40; ++i) {
            // Fills 262145 whole words; the last 3 bytes stay zero. The generator runs on, so
            // successive blocks differ.
            generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            QCOMPARE(file.write(block), block.size());
            expected.addData(block);
        }
        // Flushes buffered writes before the path is read again.
        file.close();
        QCOMPARE(test::runTask(sha256OfFile(path), std::chrono::seconds(120)),
                 QString::fromLatin1(expected.result().toHex()));
    }
};

NORVA_TEST_GUILESS_MAIN(DigestTest)
#include "tst_digest.moc"
