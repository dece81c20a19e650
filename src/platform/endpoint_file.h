#pragma once
// Reading the endpoint file that the tunnel service writes into the shared
// program-data folder. The file names the port and the token of a service
// that runs with the machine's highest rights, so the client reads it only
// when nothing less privileged could have written it:
// - a regular file (not a link, a folder, a pipe or a device) of at most
//   kEndpointFileMaxBytes;
// - Linux: the file and its folder owned by root or the current user, and
//   neither writable by group or others;
// - Windows: the file and its folder owned by SYSTEM or Administrators, and
//   no one but SYSTEM, Administrators and TrustedInstaller allowed to write
//   or re-permission them (endpoint_file_win32.h).

#include <QByteArray>
#include <QString>

namespace norva::platform {

inline constexpr qint64 kEndpointFileMaxBytes = 64 * 1024;

struct EndpointFileBytes {
    QByteArray bytes;
    QString error; // not empty: the file was refused or could not be read
};

// The file's bytes, or why it was not read. The reason names the path and
// the rule it broke, never the content.
EndpointFileBytes readEndpointFileBytes(const QString &path);

} // namespace norva::platform
