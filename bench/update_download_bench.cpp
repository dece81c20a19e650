// The update installer's download and digest on loopback: UpdateInstaller's
// downloadInstaller streams a 200 MiB body over HTTPS from bench_file_server
// (its own process, so its buffers stay out of this one's memory) into a
// temporary folder, then sha256OfFile hashes the file. Reports the MB/s of
// each and this process's resident memory: before the downloads, and the peak
// during a 20 MiB and during the 200 MiB downloads (the download streams to
// disk, so the peak must not follow the file's size).
// Usage: bench_update_download [runs] [MiB]   (default 5 runs of 200 MiB)

#include "bench_support.h"
#include "file_body.h"
#include "update/update_installer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <cstdio>

using namespace norva;
using namespace norva::bench;

namespace {

// A field of /proc/self/status in kB (VmRSS, VmHWM).
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Starts the peak (VmHWM) again from the current resident size.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

QString expectedDigest(qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 i = 0; i * kBodyBlock < size; ++i)
        hash.addData(bodyPiece(i, size));
    return QString::fromLatin1(hash.result().toHex());
}

struct Timed {
    double downloadMs = 0;
    double hashMs = 0;
    bool ok = false;
};

Timed downloadAndHash(UpdateInstaller &installer, const QString &url, const QString &path, const QString &digest)
{
    return await([](UpdateInstaller *installer, QString url, QString path, QString digest) -> QCoro::Task<Timed> {
        Timed timed;
        try {
            QElapsedTimer clock;
            clock.start();
            co_await installer->downloadInstaller(url, path, {});
            timed.downloadMs = clock.nsecsElapsed() / 1e6;
            clock.restart();
            const QString actual = co_await sha256OfFile(path);
            timed.hashMs = clock.nsecsElapsed() / 1e6;
            timed.ok = actual == digest;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
        }
        QFile::remove(path);
        co_return timed;
    }(&installer, url, path, digest));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("norva.*.info=false"));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const qint64 size = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 200) * qint64(1024 * 1024);
    const qint64 smallSize = 20 * 1024 * 1024;

    QTemporaryDir folder;
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(NORVA_FILE_SERVER_BINARY), {folder.path()});
    if (!server.waitForReadyRead(60000)) {
        std::fprintf(stderr, "the file server did not start\n");
        return 1;
    }
    const QList<QByteArray> ready = server.readLine().trimmed().split(' ');
    if (ready.size() != 2 || ready[0] != "listening") {
        std::fprintf(stderr, "the file server did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(QString::fromLatin1(ready[1]));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(folder.filePath(QStringLiteral("ca.pem"))));

    // The installer's own folder inside the temporary one, made owner-only by the installer.
    UpdateInstaller installer(nullptr, folder.filePath(QStringLiteral("installers")), {});
    installer.setSslConfiguration(ssl);
    const QString path = folder.filePath(QStringLiteral("installers/") + QLatin1String(kInstallerPrefix)
                                         + QStringLiteral("bench") + QLatin1String(kInstallerSuffix));
    const QString smallDigest = expectedDigest(smallSize);
    const QString digest = expectedDigest(size);
    if (!QDir().mkpath(installer.directory()))
        return 1;
    QFile::setPermissions(installer.directory(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const long before = statusKb("VmRSS");
    resetPeak();
    const Timed small = downloadAndHash(installer, base + QString::number(smallSize), path, smallDigest);
    const long smallPeak = statusKb("VmHWM");
    if (!small.ok)
        return 1;
    const long afterSmall = statusKb("VmRSS");
    resetPeak();
    std::vector<double> download, hash;
    for (int i = 0; i < runs; ++i) {
        const Timed timed = downloadAndHash(installer, base + QString::number(size), path, digest);
        if (!timed.ok) {
            std::fprintf(stderr, "run %d: download or digest failed\n", i);
            return 1;
        }
        download.push_back(timed.downloadMs);
        hash.push_back(timed.hashMs);
    }
    const long largePeak = statusKb("VmHWM");
    server.closeWriteChannel();
    server.waitForFinished(5000);

    const double megabytes = double(size) / 1e6;
    std::printf("%d runs of %lld MiB over loopback HTTPS (medians):\n", runs, size / (1024 * 1024));
    std::printf("  download: %.0f ms = %.0f MB/s\n", median(download), megabytes / (median(download) / 1000));
    std::printf("  sha256OfFile: %.0f ms = %.0f MB/s\n", median(hash), megabytes / (median(hash) / 1000));
    std::printf("resident memory of this process:\n");
    std::printf("  before any download: %.1f MB\n", before / 1024.0);
    std::printf("  peak during a 20 MiB download and digest: %.1f MB (after: %.1f MB)\n", smallPeak / 1024.0,
                afterSmall / 1024.0);
    std::printf("  peak during the %lld MiB downloads and digests: %.1f MB (growth over the 20 MiB peak: %.1f MB)\n",
                size / (1024 * 1024), largePeak / 1024.0, (largePeak - smallPeak) / 1024.0);
    return 0;
}
