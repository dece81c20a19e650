/*
 * Lists the current user's processes from /proc and names them from desktop entries.
 * readRunningProcesses() drives it: it walks the process folders, drops paths without an
 * executable file behind them, builds a table from program to display name, and fills in the
 * descriptions from it. The table comes from parsing each entry's Exec and TryExec lines down to
 * the program they start. Data passes from step to step as values, with no state shared between
 * calls, and whatever cannot be read is skipped rather than reported.
 */
#include "platform/running_processes.h"

#include "platform/xdg_entry_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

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
    // readlink cuts a long target without saying so and adds no terminator. A length of the full
    // 4096 may therefore be a cut path and is refused; 4095 is the longest accepted.
    if (length <= 0 || length >= buffer.size())
        return std::nullopt;
    buffer.truncate(int(length));
    return QFile::decodeName(buffer);
}

QString fileNameOf(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole string.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A string value of a desktop entry with its escapes (\s \n \t \r \\) read.
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(QLatin1Char(' '));
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        // Covers the escaped backslash, and for an unknown escape drops the backslash and keeps
        // the character.
        default:
            out.append(next);
            break;
        }
    }
    return out;
}

// The words of an Exec line: separated by blanks, a word in double quotes
// may hold blanks and the escapes \" \` \$ \\.
QStringList execWords(const QString &line)
{
    QStringList words;
    QString word;
    // Kept apart from word.isEmpty() so that a quoted empty string "" still counts as a word.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                // Inside quotes a backslash makes the next character literal, so an escaped quote
                // does not end the quoted part.
                word.append(line.at(++i));
            } else {
                word.append(c);
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        // A quote opens a quoted part without starting a new word: ab"c d" is the single word abc
        // d.
        if (c == QLatin1Char('"'))
            quoted = true;
        else
            word.append(c);
    }
    // The last word has no blank after it and is added here. If its quote was never closed it is
    // dropped, while the words before it stay.
    if (inWord && !quoted)
        words.append(word);
    return words;
}

// Programs that run another program named in their arguments: an entry that
// starts one of them says nothing about the process of that name.
bool isLauncher(const QString &fileName)
{
    static const QSet<QString> launchers{
        QStringLiteral("sh"),     QStringLiteral("bash"),     QStringLiteral("dash"),    QStringLiteral("zsh"),
        QStringLiteral("fish"),   QStringLiteral("env"),      QStringLiteral("flatpak"), QStringLiteral("snap"),
        QStringLiteral("gio"),    QStringLiteral("xdg-open"), QStringLiteral("python"),  QStringLiteral("python3"),
        QStringLiteral("perl"),   QStringLiteral("ruby"),     QStringLiteral("java"),    QStringLiteral("node"),
        QStringLiteral("pkexec"), QStringLiteral("sudo"),
    };
    return launchers.contains(fileName);
}

// The program an Exec line starts (after "env" and its settings and
// options); empty when there is none or it is a launcher.
QString execProgram(const QString &line)
{
    const QStringList words = execWords(line);
    qsizetype at = 0;
    // Traced for "env -u FOO BAR=1 /usr/bin/app %U": at goes from 0 to 1, past -u and FOO to 3,
    // past BAR=1 to 4, and stops at /usr/bin/app.
    if (at < words.size() && fileNameOf(words.at(at)) == QLatin1String("env")) {
        ++at;
        while (at < words.size()
               && (words.at(at).contains(QLatin1Char('=')) || words.at(at).startsWith(QLatin1Char('-')))) {
            // "-u NAME" unsets NAME.
            if (words.at(at) == QLatin1String("-u") || words.at(at) == QLatin1String("--unset"))
                ++at;
            ++at;
        }
    }
    // A trailing "-u" without a name moves at beyond the end, so this has to be >= and not ==.
    if (at >= words.size())
        return QString();
    const QString program = words.at(at);
    // A word starting with % is a field code for files or links, not a program. The launcher test
    // uses the file name, so "/usr/bin/bash" and "bash" are both refused.
    if (program.isEmpty() || program.startsWith(QLatin1Char('%')) || isLauncher(fileNameOf(program)))
        return QString();
    return program;
}

struct DesktopEntry {
    QString name;
    QStringList programs; // from Exec and TryExec
};

// The [Desktop Entry] group of the file at `path`; none when it is not a
// visible application entry with a name and a program.
std::optional<DesktopEntry> readDesktopEntry(const QString &path, const QString &language)
{
    const XdgGroups groups = readXdgEntryFile(path, kMaxDesktopEntryBytes);
    const auto main = groups.find(QStringLiteral("Desktop Entry"));
    if (main == groups.end())
        return std::nullopt;
    // A missing key and an empty value both give an empty string, and the tests below treat them
    // alike.
    const auto value = [&entry = main->second](const QString &key) {
        const auto found = entry.find(key);
        return found == entry.end() ? QString() : unescapeValue(found->second);
    };
    // "de_DE" becomes "de"; a language without an underscore stays whole, and both lookups then
    // use the same key.
    const QString plainLanguage = language.section(QLatin1Char('_'), 0, 0);
    const QString type = value(QStringLiteral("Type"));
    const QString name = value(QStringLiteral("Name"));
    const QString countryName = language.isEmpty() ? QString() : value(QStringLiteral("Name[%1]").arg(language));
    const QString languageName = plainLanguage.isEmpty() ? QString()
                                                         : value(QStringLiteral("Name[%1]").arg(plainLanguage));
    const bool hidden = value(QStringLiteral("Hidden")) == QLatin1String("true");
    QStringList programs;
    // Exec comes first, so its program also claims its keys first in desktopEntryNames(). An entry
    // whose Exec goes through a launcher can still be kept by its TryExec.
    for (const QString &key : {QStringLiteral("Exec"), QStringLiteral("TryExec")}) {
        const QString program = execProgram(value(key));
        if (!program.isEmpty())
            programs.append(program);
    }
    // Hidden is the only mark that excludes an entry; one with NoDisplay still provides its name.
    if (hidden || type != QLatin1String("Application") || programs.isEmpty())
        return std::nullopt;
    // The most specific name wins: country form, then language form, then plain Name.
    const QString shown = !countryName.isEmpty() ? countryName : !languageName.isEmpty() ? languageName : name;
    if (shown.isEmpty())
        return std::nullopt;
    return DesktopEntry{shown, programs};
}

} // namespace

QList<RunningProcess> listProcessesUnder(const QString &procRoot, int cap, std::optional<uint> owner)
{
    QList<RunningProcess> result;
    // Needed because the loop tests the cap only after appending, so a cap of 0 would still list
    // one process.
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
    // Sorted as numbers: as text, 10 would come before 9.
    std::sort(ids.begin(), ids.end());
    static const QString deleted = QStringLiteral(" (deleted)");
    for (const qulonglong id : ids) {
        const QString folder = root.filePath(QString::number(id));
        // A process's folder belongs to the user it runs as.
        if (owner && QFileInfo(folder).ownerId() != *owner)
            continue;
        std::optional<QString> path = readLinkTarget(folder + QStringLiteral("/exe"));
        if (!path || path->isEmpty())
            continue;
        if (path->endsWith(deleted))
            path->chop(deleted.size());
        result.append(RunningProcess{*path, std::nullopt, std::nullopt});
        // Only listed processes count towards the cap, not those skipped above.
        if (result.size() >= cap)
            break;
    }
    return result;
}

QHash<QString, QString> desktopEntryNames(const QStringList &applicationDirs, const QString &language)
{
    QHash<QString, QString> names;
    // An entry of an earlier folder hides the one with the same relative
    // path (its desktop-file id) in a later folder, also when it is hidden.
    QSet<QString> seenIds;
    // Counts files across all folders. A file hidden by an earlier folder is not counted; one that
    // is read but gives no entry is.
    int read = 0;
    for (const QString &dirPath : applicationDirs) {
        const QDir dir(dirPath);
        if (dirPath.isEmpty() || !dir.exists())
            continue;
        QStringList files;
        QDirIterator it(dirPath, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && files.size() < kMaxDesktopEntries)
            files.append(it.next());
        // The first entry for a program wins, so a fixed order within the folder makes the result
        // repeatable.
        std::sort(files.begin(), files.end());
        for (const QString &file : files) {
            if (read >= kMaxDesktopEntries)
                return names;
            const QString id = dir.relativeFilePath(file);
            if (seenIds.contains(id))
                continue;
            // Recorded before the entry is parsed, so that a hidden or unusable one still hides
            // its namesakes in later folders.
            seenIds.insert(id);
            ++read;
            const std::optional<DesktopEntry> entry = readDesktopEntry(file, language);
            if (!entry)
                continue;
            for (const QString &program : entry->programs) {
                // If /usr/bin/foo is a link to /opt/foo/foo-bin, the keys are "/usr/bin/foo",
                // "/opt/foo/foo-bin" and "foo". The resolved one matters because the exe link in
                // /proc names the real file. A program written as just "foo" gives that one key.
                QStringList keys{program};
                if (program.startsWith(QLatin1Char('/'))) {
                    const QString resolved = QFileInfo(program).canonicalFilePath();
                    if (!resolved.isEmpty())
                        keys.append(resolved);
                    keys.append(fileNameOf(program));
                }
                for (const QString &key : keys) {
                    if (!key.isEmpty() && !names.contains(key))
                        names.insert(key, entry->name);
                }
            }
        }
    }
    return names;
}

void keepProgramFiles(QList<RunningProcess> &processes)
{
    processes.removeIf([](const RunningProcess &process) {
        // QFileInfo would look up a relative target from the working directory and might find an
        // unrelated file, so such paths go first. "/memfd:..." does start with a slash and falls
        // to the file test below.
        if (!process.exePath.startsWith(QLatin1Char('/')))
            return true;
        const QFileInfo file(process.exePath);
        return !file.isFile() || !file.isExecutable();
    });
}

void nameFromDesktopEntries(QList<RunningProcess> &processes, const QHash<QString, QString> &names)
{
    for (RunningProcess &process : processes) {
        if (process.description && !process.description->isEmpty())
            continue;
        // The full path is tried first because two programs in different folders can share a file
        // name.
        auto found = names.constFind(process.exePath);
        if (found == names.cend())
            found = names.constFind(fileNameOf(process.exePath));
        if (found != names.cend())
            process.description = *found;
    }
}

QList<RunningProcess> readRunningProcesses()
{
    QList<RunningProcess> processes = listProcessesUnder(QStringLiteral("/proc"), kMaxListedProcesses,
                                                         uint(::getuid()));
    // Filtering comes after the capped walk, so dropped processes have used up places in the cap
    // and the final list can be shorter than it. Naming comes last and touches only what is left.
    keepProgramFiles(processes);
    nameFromDesktopEntries(processes,
                           desktopEntryNames(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation),
                                             QLocale::system().name()));
    return processes;
}

} // namespace norva::platform
