#pragma once
// The processes running on this machine, for the split-tunnel application
// picker: the full path of each executable and, where the platform has them,
// the file description of its version resource and its icon as PNG bytes.
//
// Windows asks the process API (see running_processes_win32.h); Linux walks
// /proc and gives executable paths only. A process that cannot be looked at
// (another user's, a protected one, one that exited during the walk) is left
// out; the list never fails because of one process.

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace norva::platform {

struct RunningProcess {
    QString exePath;                    // full path of the executable
    std::optional<QString> description; // "FileDescription" of the version resource, may be empty
    std::optional<QByteArray> iconPng;  // the executable's first icon as a PNG file

    bool operator==(const RunningProcess &) const = default;
};

// At most this many processes are listed; on a machine with more, the rest
// are not.
inline constexpr int kMaxListedProcesses = 1024;

// The running processes in the order the system enumerates them. Runs
// synchronously on the calling thread; the task completes after the last one.
QCoro::Task<QList<RunningProcess>> listRunningProcesses();

// The same list, without the task.
QList<RunningProcess> readRunningProcesses();

#ifndef Q_OS_WIN
// The walk behind readRunningProcesses() on Linux, over a /proc-like folder:
// every entry whose name is a process id, in ascending id order, with the
// target of its "exe" link as the path. Entries whose link cannot be read
// are skipped; at most `cap` processes are listed.
QList<RunningProcess> listProcessesUnder(const QString &procRoot, int cap = kMaxListedProcesses);
#endif

} // namespace norva::platform
