#pragma once
// Files the client writes for itself (settings, caches, the log export) are
// the user's alone. On Unix the rights are set right after each file or
// folder is made, so the umask plays no part: folders 0700, files 0600. On
// Windows these files live in the per-user profile, which is private
// already, and nothing is changed.

#include <QString>

class QFileDevice;

namespace norva {

// Makes `folder` with every missing folder above it, each one it makes
// private; `folder` itself is made private also when it was there before.
// False when a folder cannot be made or its rights cannot be set.
bool makePrivateFolder(const QString &folder);

// Makes an open file (a QFile, QSaveFile or QTemporaryFile) readable and
// writable by the user only. False when the rights cannot be set.
bool makePrivate(QFileDevice &file);

} // namespace norva
