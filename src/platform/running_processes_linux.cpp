#include "platform/running_processes.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace norva::platform {

namespace {

// The target of the symbolic link at `path` without following it further;
// none when it cannot be read (no such process any more, another user's).
std::optional<QString> readLinkTarget(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(encoded.constData(), buffer.data(), size_t(buffer.size()));
    if (length <= 0 || length >= buffer.size())
        return std::nullopt;
    buffer.truncate(int(length));
    return QFile::decodeName(buffer);
}

} // namespace

QList<RunningProcess> listProcessesUnder(const QString &procRoot, int cap)
{
    QList<RunningProcess> result;
    if (cap <= 0)
        return result;
    const QDir root(procRoot);
    std::vector<qulonglong> ids;
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        bool ok = false;
        const qulonglong id = name.toULongLong(&ok);
        // Only plain decimal names ("0042" or "+7" are not process ids).
        if (ok && id > 0 && QString::number(id) == name)
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    for (const qulonglong id : ids) {
        const std::optional<QString> path =
            readLinkTarget(root.filePath(QString::number(id) + QStringLiteral("/exe")));
        if (!path || path->isEmpty())
            continue;
        result.append(RunningProcess{*path, std::nullopt, std::nullopt});
        if (result.size() >= cap)
            break;
    }
    return result;
}

QList<RunningProcess> readRunningProcesses()
{
    return listProcessesUnder(QStringLiteral("/proc"));
}

} // namespace norva::platform
