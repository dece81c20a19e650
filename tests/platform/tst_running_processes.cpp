// The Linux process walk: the real /proc lists this test with its executable
// and leaves out a program run from an in-memory file; a /proc-like folder
// shows the order, the skipped entries and the cap.

#include "platform/running_processes.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norva::platform;

namespace {

// Makes `<root>/<name>/` and, unless `target` is empty, its "exe" link.
bool addProcess(const QDir &root, const QString &name, const QString &target)
{
    // With an empty target the folder alone is made, which is how the tests show a process whose
    // link cannot be read.
    if (!root.mkpath(name))
        return false;
    // The link is made even when its target does not exist, so targets such as /opt/five need no
    // real file. It fails if the name is already taken.
    return target.isEmpty() || QFile::link(target, root.filePath(name + QStringLiteral("/exe")));
}

// A child process running a copy of `program` from an in-memory file (what
// the kernel shows as "/memfd:<name> (deleted)"); ended when this goes.
class InMemoryProcess {
public:
    // Copies the program into memory, forks, and runs the copy in the child. A failure before the
    // fork leaves m_pid at -1. The constructor does not wait for the child to start the program,
    // so callers have to poll exeLink().
    explicit InMemoryProcess(const QString &program)
    {
        QFile file(program);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        // The name given here shows up in the child's "exe" link, and the test searches for it
        // there, so both texts must change together.
        const int fd = ::memfd_create("sealed-test", 0);
        if (fd < 0)
            return;
        // A short write counts as a failure too, since a cut-off copy of the program could not be
        // relied on to run.
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()) {
            ::close(fd);
            return;
        }
        m_pid = ::fork();
        // The child either becomes the program or, if fexecve returns, leaves through _exit, so it
        // never runs on into the test code or the parent's exit handlers.
        if (m_pid == 0) {
            // Arrays rather than literals, because argv takes pointers to writable characters. The
            // first argument matters where one binary serves many commands and picks by that name.
            char name[] = "sleep";
            // Far longer than the test's 10 second wait, yet finite: the child ends by itself if
            // the destructor never gets to run.
            char seconds[] = "300";
            char *const argv[] = {name, seconds, nullptr};
            char *const envp[] = {nullptr};
            ::fexecve(fd, argv, envp);
            ::_exit(127);
        }
        ::close(fd);
    }
    ~InMemoryProcess()
    {
        // The check is needed because kill with -1 would signal each process this user may signal.
        // After the kill, waitpid collects the child so that no zombie stays behind in /proc.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would hold the same process id, and its destructor would kill and wait for the child
    // a second time.
    InMemoryProcess(const InMemoryProcess &) = delete;
    InMemoryProcess &operator=(const InMemoryProcess &) = delete;

    // The target of the process's "exe" link; empty until it has one.
    QString exeLink() const
    {
        // Between fork and exec the link still names this test's own executable, so a non-empty
        // result does not yet mean that the in-memory program runs.
        return m_pid > 0 ? QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(m_pid)) : QString();
    }
    // Tells only that the fork succeeded. Whether the program itself was started shows in
    // exeLink().
    bool started() const { return m_pid > 0; }

private:
    // -1 covers both "never forked" and a failed fork, which returns the same value.
    pid_t m_pid = -1;
};

} // namespace

// Works at three levels: the real /proc for the whole path, a made-up folder where ids, links and
// owners can be chosen, and hand-built lists for the steps that filter and name processes.
class RunningProcesses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsThisProcessWithItsExecutable()
    {
        const QList<RunningProcess> processes = norva::test::runTask(listRunningProcesses());
        // The kernel's link holds the resolved path, so symbolic links in the path of the test
        // program are resolved as well before comparing.
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        bool found = false;
        for (const RunningProcess &process : processes) {
            QVERIFY(!process.exePath.isEmpty());
            // The listing carries no icons here; the field has to stay unset rather than hold
            // empty bytes.
            QVERIFY(!process.iconPng.has_value());
            if (process.exePath == self) {
                found = true;
                // No desktop entry starts a test.
                QVERIFY(!process.description.has_value());
            }
        }
        QVERIFY2(found, qPrintable(self));
        QVERIFY(processes.size() <= kMaxListedProcesses);
    }

    // A program run from an in-memory file has no file to pick: it is not
    // listed, whatever the kernel names it.
    void leavesOutProgramsRunFromMemory()
    {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        if (sleep.isEmpty())
            QSKIP("no sleep program on this machine");
        InMemoryProcess process(sleep);
        QVERIFY(process.started());
        // Without this wait the walk could run before the child has become the in-memory program,
        // and the check below would pass without having tested anything.
        QVERIFY(QTest::qWaitFor([&] { return process.exeLink().contains(QLatin1String("memfd:sealed-test")); }, 10000));
        // The loop variable hides the InMemoryProcess of the same name, which stays alive to the
        // end of the function and keeps the child running during the walk.
        for (const RunningProcess &process : readRunningProcesses())
            QVERIFY2(!process.exePath.contains(QLatin1String("memfd:")), qPrintable(process.exePath));
    }

    // Only entries that name an executable file are kept.
    void keepsOnlyProgramFiles_data()
    {
        QTest::addColumn<QString>("path"); // "@" stands for the test's folder
        QTest::addColumn<bool>("kept");
        QTest::newRow("an executable file") << "@/bin/tool" << true;
        QTest::newRow("a link to one") << "@/bin/tool-link" << true;
        // An absolute path, like the kernel's own text, but with no file behind it.
        QTest::newRow("an in-memory file") << "/memfd:sealed-1234" << false;
        QTest::newRow("an anonymous in-memory file") << "/memfd: (deleted)" << false;
        // Nothing creates bin/gone, so this is the path of a program whose file was deleted and
        // not put back.
        QTest::newRow("a deleted program not replaced") << "@/bin/gone" << false;
        QTest::newRow("a folder") << "@/bin" << false;
        // The file exists but is made without the execute permission, which separates this row
        // from the first one.
        QTest::newRow("a file that cannot run") << "@/bin/notes.txt" << false;
        // Has no "@", so it stays relative. It would be looked up from the current folder, where
        // it could name some other file.
        QTest::newRow("a relative path") << "bin/tool" << false;
        QTest::newRow("empty") << "" << false;
    }
    void keepsOnlyProgramFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        QFile tool(dir.filePath(QStringLiteral("bin/tool")));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n");
        tool.close();
        // The execute permission is what makes this a program for the filter; the content is never
        // run. notes.txt below is left without it.
        QVERIFY(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QVERIFY(QFile::link(tool.fileName(), dir.filePath(QStringLiteral("bin/tool-link"))));
        QFile notes(dir.filePath(QStringLiteral("bin/notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();

        // The folder is known only at run time, so the rows carry "@" and get the real path here.
        // Rows without "@" pass unchanged.
        path.replace(QLatin1Char('@'), dir.path());
        QList<RunningProcess> processes{RunningProcess{path, std::nullopt, std::nullopt}};
        // Edits the list in place, so with one entry going in the size afterwards is 1 or 0.
        keepProgramFiles(processes);
        QCOMPARE(processes.size(), kept ? 1 : 0);
    }

    void listsOnlyTheOwnersProcesses()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        QVERIFY(addProcess(root, QStringLiteral("5"), QStringLiteral("/opt/five")));
        // The kernel appends " (deleted)" to the link once the file is unlinked, as an update
        // does. The listing has to drop that suffix: "/opt/six (deleted)" becomes "/opt/six".
        QVERIFY(addProcess(root, QStringLiteral("6"), QStringLiteral("/opt/six (deleted)")));
        // Read from a folder made a moment ago, so the id fits whichever user runs the test.
        const uint me = QFileInfo(root.filePath(QStringLiteral("5"))).ownerId();
        QStringList paths;
        for (const RunningProcess &process : listProcessesUnder(dir.path(), kMaxListedProcesses, me))
            paths << process.exePath;
        // A replaced executable is still the program it was.
        QCOMPARE(paths, (QStringList{QStringLiteral("/opt/five"), QStringLiteral("/opt/six")}));
        // Both entries have the same owner, so asking for the next user id must leave nothing.
        QVERIFY(listProcessesUnder(dir.path(), kMaxListedProcesses, me + 1).isEmpty());
    }

    void namesFromDesktopEntries_data()
    {
        // Raw bytes and not a QString, because the last row holds data that is not valid text.
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("exePath");
        QTest::addColumn<QString>("name"); // empty: not named

        const QByteArray app("[Desktop Entry]\nType=Application\n");
        // Exec gives no folder, so the last part of the path decides: "viewer" matches
        // /usr/lib/viewer/viewer, and the %U argument is ignored.
        QTest::newRow("Exec by file name") << app + "Name=Viewer\nExec=viewer %U\n"
                                           << "/usr/lib/viewer/viewer"
                                           << "Viewer";
        QTest::newRow("Exec by full path") << app + "Name=Tool\nExec=/opt/tool/run --fast\n"
                                           << "/opt/tool/run"
                                           << "Tool";
        // The quotes hold the path together across the blank and are not part of it. Splitting at
        // blanks alone would yield "/opt/my".
        QTest::newRow("quoted path with a blank") << app + "Name=Spaced\nExec=\"/opt/my tools/spaced\" %f\n"
                                                  << "/opt/my tools/spaced"
                                                  << "Spaced";
        // The words to step over are "env", the setting GDK_BACKEND=x11, "-u" with its separate
        // value FOO, and "--unset=BAR", which carries its value itself. The first word left,
        // envapp, is the program.
        QTest::newRow("after env and its settings")
            << app + "Name=Env App\nExec=env GDK_BACKEND=x11 -u FOO --unset=BAR envapp\n"
            << "/usr/bin/envapp"
            << "Env App";
        // Exec starts with a shell, which gives no name, so the match can come only from TryExec.
        QTest::newRow("TryExec names the program too")
            << app + "Name=Wrapped\nTryExec=wrapped-bin\nExec=sh -c wrapped-bin\n"
            << "/usr/bin/wrapped-bin"
            << "Wrapped";
        QTest::newRow("the user's language") << app + "Name=Editor\nName[de]=Bearbeiter\nExec=editor\n"
                                             << "/usr/bin/editor"
                                             << "Bearbeiter";
        // The test asks for de_DE. All three names are present, and the closest one wins over
        // "de", which wins over the plain Name.
        QTest::newRow("the user's language and country")
            << app + "Name=Colour\nName[de]=Farbe\nName[de_DE]=Farbe DE\nExec=colour\n"
            << "/usr/bin/colour"
            << "Farbe DE";
        // The file contains a backslash and an "s", the desktop entry escape for a space.
        QTest::newRow("escapes in the name") << app + "Name=Two\\sWords\nExec=two\n"
                                             << "/usr/bin/two"
                                             << "Two Words";
        // One shell runs many unrelated scripts, so naming it after a single entry would mislabel
        // all the others. The same goes for the sandbox launcher in the next row.
        QTest::newRow("a shell names nothing") << app + "Name=Shell Thing\nExec=bash -c thing\n"
                                               << "/usr/bin/bash"
                                               << "";
        QTest::newRow("a sandbox launcher names nothing")
            << app + "Name=Boxed\nExec=/usr/bin/flatpak run org.example.Boxed\n"
            << "/usr/bin/flatpak"
            << "";
        QTest::newRow("hidden entries name nothing") << app + "Name=Gone\nHidden=true\nExec=gone\n"
                                                     << "/usr/bin/gone"
                                                     << "";
        QTest::newRow("links are not applications")
            << QByteArray("[Desktop Entry]\nType=Link\nName=Site\nExec=site\n") << "/usr/bin/site"
            << "";
        // Exec=other belongs to the action's group. If groups were ignored, /usr/bin/other would
        // be given a name.
        QTest::newRow("keys of other groups do not count")
            << app + "Exec=main\nName=Main\n[Desktop Action new]\nName=New Window\nExec=other\n"
            << "/usr/bin/other"
            << "";
        QTest::newRow("no name") << app + "Exec=nameless\n"
                                 << "/usr/bin/nameless"
                                 << "";
        QTest::newRow("an unclosed quote") << app + "Name=Broken\nExec=\"/opt/broken\n"
                                           << "/opt/broken"
                                           << "";
        // The path is the field code itself, so the row fails if "%U" is ever taken for a program
        // name.
        QTest::newRow("only a field code") << app + "Name=Codes\nExec=%U\n"
                                           << "%U"
                                           << "";
        QByteArray binary("\xff\xfe[Desktop Entry]");
        // Appended as a character of its own, since a string literal passed to QByteArray would
        // end at the zero byte.
        binary.append('\0');
        binary.append("Exec=bin\nName=Bin\nType=Application\n");
        QTest::newRow("not text") << binary << "/usr/bin/bin"
                                  << "";
    }
    void namesFromDesktopEntries()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, exePath);
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("entry.desktop")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry);
        file.close();

        // Two processes with the same path: the first has no description and may get one, the
        // second already has one that must survive.
        QList<RunningProcess> processes{RunningProcess{exePath, std::nullopt, std::nullopt},
                                        RunningProcess{exePath, QStringLiteral("Given"), std::nullopt}};
        nameFromDesktopEntries(processes, desktopEntryNames({dir.path()}, QStringLiteral("de_DE")));
        // An unset description is read as an empty text, which is how the rows write "not named".
        QCOMPARE(processes.at(0).description.value_or(QString()), name);
        // A name the platform gave is kept.
        QCOMPARE(processes.at(1).description, std::optional<QString>(QStringLiteral("Given")));
    }

    void earlierFoldersWinAndEntriesAreCapped()
    {
        QTemporaryDir user;
        QTemporaryDir system;
        QVERIFY(user.isValid() && system.isValid());
        // Makes the parent folders too, which the "sub/" entries need, and reports a short write
        // as a failure so that the QVERIFY around it stops the test.
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        const QByteArray head("[Desktop Entry]\nType=Application\n");
        // The user's folder overrides and hides the system's entries.
        QVERIFY(write(user.filePath(QStringLiteral("mine.desktop")), head + "Name=Mine\nExec=player\n"));
        // Hides the system's file of the same name, gone.desktop. This entry needs no Exec: the
        // matching file name is enough to suppress the other one.
        QVERIFY(write(user.filePath(QStringLiteral("gone.desktop")), head + "Hidden=true\n"));
        // Its file name differs from mine.desktop, so both entries are read and compete for the
        // program "player". The earlier folder has to win.
        QVERIFY(write(system.filePath(QStringLiteral("sub/theirs.desktop")), head + "Name=Theirs\nExec=player\n"));
        QVERIFY(write(system.filePath(QStringLiteral("gone.desktop")), head + "Name=Gone\nExec=gone\n"));
        QVERIFY(write(system.filePath(QStringLiteral("sub/deep.desktop")), head + "Name=Deep\nExec=deep\n"));
        // An entry past the size cap is not read.
        QVERIFY(write(system.filePath(QStringLiteral("huge.desktop")),
                      head + "Name=Huge\nExec=huge\n" + QByteArray(int(kMaxDesktopEntryBytes), '#')));
        // The order of the folders is their priority, the user's first. The empty locale selects
        // the plain Name keys.
        const QHash<QString, QString> names = desktopEntryNames({user.path(), system.path()}, QString());
        QCOMPARE(names.value(QStringLiteral("player")), QStringLiteral("Mine"));
        QCOMPARE(names.value(QStringLiteral("deep")), QStringLiteral("Deep"));
        QVERIFY(!names.contains(QStringLiteral("gone")));
        // The padding alone is kMaxDesktopEntryBytes long, so the keys in front push the file over
        // the cap. They are valid, so reading just the beginning of the file would have given a
        // name.
        QVERIFY(!names.contains(QStringLiteral("huge")));

        // At most kMaxDesktopEntries files are read, whatever a folder holds.
        QTemporaryDir many;
        QVERIFY(many.isValid());
        // The loop includes the cap itself, which makes one file too many. Numbers are padded to
        // five digits, so 7 gives e00007.desktop, and each entry names a different program.
        for (int i = 0; i <= kMaxDesktopEntries; ++i)
            QVERIFY(write(many.filePath(QStringLiteral("e%1.desktop").arg(i, 5, 10, QLatin1Char('0'))),
                          head + "Name=E" + QByteArray::number(i) + "\nExec=e" + QByteArray::number(i) + "\n"));
        const QHash<QString, QString> capped = desktopEntryNames({many.path()}, QString());
        // As no two entries share a program, the number of names equals the number of files that
        // were read.
        QCOMPARE(capped.size(), kMaxDesktopEntries);
    }

    void walksIdsInOrderAndSkipsWhatItCannotRead()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        // Made out of order on purpose. Sorted as numbers the ids run 9, 10, 200; sorted as text
        // they would run 10, 200, 9.
        QVERIFY(addProcess(root, QStringLiteral("10"), QStringLiteral("/opt/ten")));
        QVERIFY(addProcess(root, QStringLiteral("9"), QStringLiteral("/opt/nine")));
        QVERIFY(addProcess(root, QStringLiteral("200"), QStringLiteral("/opt/nine"))); // the same program twice
        QVERIFY(addProcess(root, QStringLiteral("11"), QString()));                    // exited: no link left
        QVERIFY(addProcess(root, QStringLiteral("self"), QStringLiteral("/opt/self")));
        // The kernel writes ids without leading zeros and starts them at 1, so neither this entry
        // nor the "0" below is a process, although both consist of digits.
        QVERIFY(addProcess(root, QStringLiteral("012"), QStringLiteral("/opt/padded")));
        QVERIFY(addProcess(root, QStringLiteral("0"), QStringLiteral("/opt/zero")));
        // The temporary QFile creates the file and closes it again at the end of the statement.
        QVERIFY(QFile(root.filePath(QStringLiteral("13"))).open(QIODevice::WriteOnly)); // a file, not a process

        const QList<RunningProcess> processes = listProcessesUnder(dir.path());
        QStringList paths;
        for (const RunningProcess &process : processes)
            paths << process.exePath;
        // /opt/nine is expected twice, for ids 9 and 200: the walk gives one entry per process and
        // does not merge equal programs.
        QCOMPARE(paths,
                 (QStringList{QStringLiteral("/opt/nine"), QStringLiteral("/opt/ten"), QStringLiteral("/opt/nine")}));
        // A folder that does not exist gives an empty list, not an error.
        QVERIFY(listProcessesUnder(root.filePath(QStringLiteral("missing"))).isEmpty());
    }

    void listsAtMostTheCap()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        // Makes 20 processes more than the cap, and puts the id into the target so that the result
        // shows which ones were kept.
        for (int id = 1; id <= kMaxListedProcesses + 20; ++id)
            QVERIFY(addProcess(root, QString::number(id), QStringLiteral("/opt/p%1").arg(id)));
        const QList<RunningProcess> processes = listProcessesUnder(dir.path());
        QCOMPARE(processes.size(), kMaxListedProcesses);
        QCOMPARE(processes.first().exePath, QStringLiteral("/opt/p1"));
        // With the ids running from 1, the last one kept equals the cap. The lowest ids stay and
        // the 20 highest are dropped.
        QCOMPARE(processes.last().exePath, QStringLiteral("/opt/p%1").arg(kMaxListedProcesses));
    }
};

NORVA_TEST_GUILESS_MAIN(RunningProcesses)
#include "tst_running_processes.moc"
