#pragma once
// The processes running on this machine, for the split-tunnel application
// picker: the full path of each executable and, where the platform has them,
// the file description of its version resource and its icon as PNG bytes.
//
// Windows asks the process API (see running_processes_win32.h). Linux walks
// /proc for the current user's processes, keeps those run from an executable
// file, and names each executable from the desktop entry (.desktop file)
// that starts it, where one does; it has no icons. A process that cannot be
// looked at (another user's, a protected one, one that exited during the
// walk) is left out; the list never fails because of one process.

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norva::platform {

struct RunningProcess {
    QString exePath; // full path of the executable
    // Windows: "FileDescription" of the version resource, may be empty.
    // Linux: the name of the desktop entry that starts the executable.
    std::optional<QString> description;
    std::optional<QByteArray> iconPng; // the executable's first icon as a PNG file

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
// target of its "exe" link as the path (" (deleted)", which the kernel adds
// for a replaced executable, taken off). Entries whose link cannot be read
// are skipped, and so are those not owned by `owner` when one is given; at
// most `cap` processes are listed.
QList<RunningProcess> listProcessesUnder(const QString &procRoot, int cap = kMaxListedProcesses,
                                         std::optional<uint> owner = std::nullopt);

// At most this many desktop entries are read, each at most this long; the
// rest are not.
inline constexpr int kMaxDesktopEntries = 4096;
inline constexpr qint64 kMaxDesktopEntryBytes = 64 * 1024;

// The display names of the desktop entries found in `applicationDirs` (the
// "applications" folders of the XDG data dirs, most important first, with
// their subfolders), keyed by the program an entry starts: the first word
// of its Exec line (after "env" and its settings), as written and, for an
// absolute path, also resolved through links, and its file name. Only
// application entries not marked Hidden count; the name is the one for `language` ("de_DE", then "de")
// when the entry has it, else the plain Name. Among entries for the same
// program the first one found wins. Entries that start a shell or a sandbox
// launcher (sh, bash, flatpak, ...) name no program of their own and are
// skipped.
QHash<QString, QString> desktopEntryNames(const QStringList &applicationDirs, const QString &language);

// Keeps the processes whose path is that of an executable file (links
// followed): a program run from an in-memory file ("/memfd:..."), one whose
// file was deleted and not replaced, or anything else with no file behind it
// is no program a user could pick.
void keepProgramFiles(QList<RunningProcess> &processes);

// Gives each process without a description the name of the desktop entry
// that starts it: looked up by the executable's full path, then by its file
// name.
void nameFromDesktopEntries(QList<RunningProcess> &processes, const QHash<QString, QString> &names);
#endif

} // namespace norva::platform
