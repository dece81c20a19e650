/*
 * Builds a text export of the log, writes it to a new private file and passes its path to a share
 * function. LogService::exportAndShareLogs hands a copy of the service to the coroutine, which
 * builds the text, finds the folder, writes the file and then awaits the share. Failures along the
 * way are thrown as exceptions and reach whoever awaits the task. The providers at the end connect
 * the service to the application's logger, the platform's sharer and the private export folder.
 */
#include "core/log_export.h"

#include "core/app_logger.h"
#include "core/private_files.h"
#include "platform/file_share.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace norva {

namespace {

void writeExport(const QString &path, const QString &text)
{
    // A new file (never one that is there already, nor through a link),
    // readable by the user only.
    QFile file(path);
    // NewOnly makes the open fail when the path already exists. The rights are given at creation,
    // so the file does not start out with wider ones, and makePrivate then sets them explicitly.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !makePrivate(file))
        throw std::runtime_error(("could not write the log export: " + file.errorString()).toStdString());
    const QByteArray bytes = text.toUtf8();
    // The size is compared in UTF-8 bytes, not characters. The flush brings buffered write errors
    // out here, since closing the file in the destructor reports none.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error(("could not write the log export: " + file.errorString()).toStdString());
}

QCoro::Task<bool> exportAndShare(LogService service, std::optional<QString> version, std::optional<QRect> origin)
{
    const QString text = service.buildLogExport(version);
    // An empty result from the function means no folder could be made and ends in the exception
    // below; the system's temporary folder is used only when no function is set.
    const QString directory = service.temporaryDirectory ? service.temporaryDirectory() : QDir::tempPath();
    if (directory.isEmpty())
        throw std::runtime_error("no temporary folder for the log export");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString path = directory + QStringLiteral("/norva_logs_") + QString::number(now) + QStringLiteral(".txt");
    writeExport(path, text);
    if (!service.shareFile)
        throw std::runtime_error("no way to share the log export");
    co_await service.shareFile(path, QString::fromLatin1(kLogShareSubject), origin);
    co_return true;
}

} // namespace

QString logExportFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    const QString folder = QDir(cache).filePath(QStringLiteral("log-export"));
    // Failure gives an empty path and not another folder, which makes the export stop before
    // anything is written.
    return makePrivateFolder(folder) ? folder : QString();
}

QString LogService::buildLogExport(const std::optional<QString> &version) const
{
    QString out;
    out += QStringLiteral("Norva Zorudir logs\n");
    out += QStringLiteral("version: ") + (version ? *version : QStringLiteral("unknown")) + QLatin1Char('\n');
    // Without a logger the header is still written, with "entries: 0" and no entries after the
    // hyphens.
    const std::size_t count = logger ? logger->history().size() : 0;
    out += QStringLiteral("entries: ") + QString::number(count) + QLatin1Char('\n');
    out += QString(40, QLatin1Char('-')) + QLatin1Char('\n');
    if (logger) {
        for (const LogEntry &entry : logger->history())
            out += entry.text() + QLatin1Char('\n');
    }
    return out;
}

QCoro::Task<bool> LogService::exportAndShareLogs(std::optional<QString> version, std::optional<QRect> origin) const
{
    // The coroutine keeps its own copy: the service may be gone before it ends.
    return exportAndShare(*this, std::move(version), origin);
}

void LogService::clearLogs() const
{
    if (logger)
        logger->clear();
}

const Provider<std::shared_ptr<platform::FileSharer>> fileSharerProvider("fileSharerProvider", [](Ref) {
    return platform::systemFileSharer();
});

const Provider<LogService> logServiceProvider("logServiceProvider", [](Ref ref) {
    std::shared_ptr<platform::FileSharer> sharer = ref.read(fileSharerProvider);
    LogService service;
    service.logger = ref.read(appLoggerProvider);
    // The captured shared pointer is copied along with the service, so the sharer outlives an
    // export still in progress.
    service.shareFile = [sharer](QString path, QString subject, std::optional<QRect> origin) {
        return sharer->shareFile(std::move(path), std::move(subject), origin);
    };
    service.temporaryDirectory = [] { return logExportFolder(); };
    return service;
});

} // namespace norva
