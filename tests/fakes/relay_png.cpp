/*
 * Runs relay_png.py as a child process and hands its results to the tests. Both public functions
 * go through runScript(), which blocks until the script ends and turns a failed run into an
 * exception.
 */
#include "fakes/relay_png.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace norva::fakes {

namespace {

QByteArray runScript(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral(NORVA_RELAY_PNG_SCRIPT)} + arguments);
    if (!process.waitForStarted(10000))
        throw std::runtime_error("python3 could not start");
    process.write(input);
    // Closing the channel gives the script its end of input once the payload is written; a script
    // that reads to the end would otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("relay_png.py failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput();
}

} // namespace

QByteArray encodeRelayPng(const QByteArray &payload, const QString &mode, int width)
{
    // Removed with the image on return, so the bytes are read out first.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("relay.png"));
    runScript({QStringLiteral("encode"), out, QStringLiteral("--mode"), mode, QStringLiteral("--width"),
               QString::number(width)},
              payload);
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("relay_png.py wrote no image");
    return file.readAll();
}

void writeRelayFixtures(const QString &directory)
{
    runScript({QStringLiteral("fixtures"), directory}, {});
}

} // namespace norva::fakes
