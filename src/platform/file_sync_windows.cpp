/*
 * Flushes an open QFile to the disk and moves one file over another, turning Qt types into the
 * descriptor and native paths that the Win32 helpers take.
 */
#include "platform/file_sync.h"
#include "platform/file_sync_win32.h"

#include <QDir>
#include <QFile>

namespace norva::platform {

bool syncToDisk(QFile &file)
{
    // Bytes still in QFile's own buffer must reach the descriptor first, since the flush below
    // cannot see them.
    if (!file.flush())
        return false;
    return win32::flushDescriptorToDisk(file.handle());
}

QString replaceFile(const QString &from, const QString &to)
{
    const unsigned long error = win32::moveReplacing(QDir::toNativeSeparators(from).toStdWString(),
                                                     QDir::toNativeSeparators(to).toStdWString());
    // An empty string means success, so callers test isEmpty().
    if (error == 0)
        return {};
    return QStringLiteral("MoveFileEx failed with error %1").arg(error);
}

} // namespace norva::platform
