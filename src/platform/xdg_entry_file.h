#pragma once
// Reading the freedesktop key files that the Linux layers look at: desktop
// entries (*.desktop), mimeapps.list and mimeinfo.cache all share one
// format of "[Group]" lines and "key=value" lines.

#include <QString>

#include <map>

namespace norva::platform {

// Group name -> key -> value, values as written (escapes not read).
using XdgGroups = std::map<QString, std::map<QString, QString>>;

// The groups of the file at `path`. Lines are trimmed; empty lines, "#"
// comments, lines before the first group and lines without a key are
// skipped; a key repeated in a group keeps its first value. Empty when the
// file cannot be read or is larger than `maxBytes`.
XdgGroups readXdgEntryFile(const QString &path, qint64 maxBytes);

} // namespace norva::platform
