// The file digest of the update installer (sha256OfFile, the platform's
// accelerated SHA-256 read as a stream) against its floor, measured side by
// side on one generated file that the page cache holds: `sha256sum` and
// `openssl dgst -sha256` of the same file, and Qt's QCryptographicHash over
// the same stream (the digest the client used before). Also the rule-set
// digests (SHA-1 and SHA-256 of a 4 MiB block in memory) against Qt's.
// Runs are interleaved, so a load change hits every contender alike.
// Usage: bench_digest [runs] [MiB]   (default 7 runs of 200 MiB)

#include "bench_support.h"
#include "platform/digest.h"
#include "update/update_installer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace norva;
using namespace norva::bench;

namespace {

// Milliseconds `work` takes; a negative number when it fails.
double timeMs(const std::function<bool()> &work)
{
    QElapsedTimer clock;
    clock.start();
    if (!work())
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

// The first word `program arguments...` prints, or empty when it fails.
QByteArray firstWord(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return {};
    const QByteArray out = process.readAllStandardOutput().trimmed();
    // "<hex>  <file>" (sha256sum) or "SHA2-256(<file>)= <hex>" (openssl).
    if (out.contains("= "))
        return out.mid(out.lastIndexOf(' ') + 1);
    return out.left(out.indexOf(' '));
}

QByteArray qtFileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (true) {
        const QByteArray buffer = file.read(1024 * 1024);
        if (buffer.isEmpty())
            break;
        hash.addData(buffer);
    }
    return hash.result().toHex();
}

void report(const char *what, const std::vector<double> &ms, double megabytes, double floorMs)
{
    const double m = median(ms);
    std::printf("  %-34s %8.0f ms  %6.0f MB/s", what, m, megabytes / (m / 1000));
    if (floorMs > 0)
        std::printf("  %5.2f x the floor's speed", floorMs / m);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const qint64 size = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 200) * qint64(1024 * 1024);
    const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("NorvaZorudir-Setup-bench.exe"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QRandomGenerator generator(20261217);
        QByteArray block(1024 * 1024, '\0');
        for (qint64 written = 0; written < size; written += block.size()) {
            generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            if (file.write(block.constData(), std::min<qint64>(block.size(), size - written)) < 0)
                return 1;
        }
    }
    // Every contender must agree; the first pass also fills the page cache.
    const QByteArray expected = qtFileDigest(path);
    if (QString::fromLatin1(expected) != await(sha256OfFile(path))
        || (!sha256sum.isEmpty() && firstWord(sha256sum, {path}) != expected)
        || (!openssl.isEmpty()
            && firstWord(openssl, {QStringLiteral("dgst"), QStringLiteral("-sha256"), path}) != expected)) {
        std::fprintf(stderr, "the digests disagree\n");
        return 1;
    }

    std::vector<double> ours, qt, coreutils, opensslCli;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(timeMs([&] { return QString::fromLatin1(expected) == await(sha256OfFile(path)); }));
        qt.push_back(timeMs([&] { return qtFileDigest(path) == expected; }));
        if (!sha256sum.isEmpty())
            coreutils.push_back(timeMs([&] { return firstWord(sha256sum, {path}) == expected; }));
        if (!openssl.isEmpty())
            opensslCli.push_back(timeMs([&] {
                return firstWord(openssl, {QStringLiteral("dgst"), QStringLiteral("-sha256"), path}) == expected;
            }));
    }
    for (const std::vector<double> *times : {&ours, &qt, &coreutils, &opensslCli}) {
        for (double ms : *times) {
            if (ms < 0) {
                std::fprintf(stderr, "a run failed\n");
                return 1;
            }
        }
    }

    const double megabytes = double(size) / 1e6;
    const double floorMs = opensslCli.empty() ? 0 : median(opensslCli);
    std::printf("SHA-256 of one %lld MiB file in the page cache, median of %d interleaved runs\n", size / (1024 * 1024),
                runs);
    std::printf("(the floor: openssl dgst -sha256 of the same file; a figure above 1 is faster than it)\n");
    report("sha256OfFile (platform digest)", ours, megabytes, floorMs);
    report("QCryptographicHash, same stream", qt, megabytes, floorMs);
    if (!coreutils.empty())
        report("sha256sum", coreutils, megabytes, floorMs);
    if (!opensslCli.empty())
        report("openssl dgst -sha256 (floor)", opensslCli, megabytes, floorMs);

    // The rule-set digests: one block in memory, as the rule-set manager hashes a download.
    QByteArray block(4 * 1024 * 1024, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    const int rounds = 50;
    std::printf("Rule-set digests of a 4 MiB block in memory, %d rounds:\n", rounds);
    for (const auto &[name, ours, theirs] :
         {std::tuple{"SHA-1", platform::DigestAlgorithm::sha1, QCryptographicHash::Sha1},
          std::tuple{"SHA-256", platform::DigestAlgorithm::sha256, QCryptographicHash::Sha256}}) {
        const double platformMs = timeMs([&, algorithm = ours] {
            for (int i = 0; i < rounds; ++i)
                platform::Digest::hash(block, algorithm);
            return true;
        });
        const double qtMs = timeMs([&, algorithm = theirs] {
            for (int i = 0; i < rounds; ++i)
                QCryptographicHash::hash(block, algorithm);
            return true;
        });
        const double total = rounds * block.size() / 1e6;
        std::printf("  %-8s platform %6.0f MB/s, QCryptographicHash %6.0f MB/s\n", name, total / (platformMs / 1000),
                    total / (qtMs / 1000));
    }
    return 0;
}
