/*
 * Creates folders and restricts files and folders to their owner, with the explicit rights calls
 * made on Unix only. Failures are reported as false and nothing already made is undone.
 */
#include "core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QStringList>

namespace norva {

namespace {

constexpr QFileDevice::Permissions kPrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

bool makePrivateFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The folders to make, from the innermost that exists outwards.
    QStringList missing;
    for (QString at = target; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        // The root is its own parent, so without this check a path with no existing ancestor would
        // loop forever.
        if (QFileInfo(at).path() == at)
            return false;
    }
    for (const QString &path : missing) {
        // A failed mkdir is accepted if the folder exists by now, for instance because another
        // process made it meanwhile.
        if (!QDir().mkdir(path, kPrivateFolder) && !QFileInfo(path).isDir())
            return false;
#ifdef Q_OS_UNIX
        if (!QFile::setPermissions(path, kPrivateFolder))
            return false;
#endif
    }
    // Catches a target that already existed as a plain file.
    if (!QFileInfo(target).isDir())
        return false;
#ifdef Q_OS_UNIX
    return QFile::setPermissions(target, kPrivateFolder);
#else
    return true;
#endif
}

bool makePrivate(QFileDevice &file)
{
#ifdef Q_OS_UNIX
    return file.setPermissions(kPrivateFile);
#else
    Q_UNUSED(file);
    return true;
#endif
}

} // namespace norva
