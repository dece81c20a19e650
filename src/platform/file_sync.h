#pragma once
// Durable file replacement: flush a written file to the disk, and move a
// file over another one in one step.

#include <QString>

class QFile;

namespace norva::platform {

// Flushes `file`'s buffers and asks the operating system to put its data on
// the disk (fsync / FlushFileBuffers). False when either step fails.
bool syncToDisk(QFile &file);

// Moves `from` to `to`, replacing a file at `to` atomically where the file
// system allows it (rename / MoveFileEx with replace). Empty on success, else
// the reason.
QString replaceFile(const QString &from, const QString &to);

} // namespace norva::platform
