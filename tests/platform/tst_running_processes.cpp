// The Linux process walk: the real /proc lists this test with its executable,
// and a /proc-like folder shows the order, the skipped entries and the cap.

#include "platform/running_processes.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace norva::platform;

namespace {

// Makes `<root>/<name>/` and, unless `target` is empty, its "exe" link.
bool addProcess(const QDir &root, const QString &name, const QString &target)
{
    if (!root.mkpath(name))
        return false;
    return target.isEmpty() || QFile::link(target, root.filePath(name + QStringLiteral("/exe")));
}

} // namespace

class RunningProcesses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsThisProcessWithItsExecutable()
    {
        const QList<RunningProcess> processes = norva::test::runTask(listRunningProcesses());
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        bool found = false;
        for (const RunningProcess &process : processes) {
            QVERIFY(!process.exePath.isEmpty());
            QVERIFY(!process.description.has_value());
            QVERIFY(!process.iconPng.has_value());
            found = found || process.exePath == self;
        }
        QVERIFY2(found, qPrintable(self));
        QVERIFY(processes.size() <= kMaxListedProcesses);
    }

    void walksIdsInOrderAndSkipsWhatItCannotRead()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        QVERIFY(addProcess(root, QStringLiteral("10"), QStringLiteral("/opt/ten")));
        QVERIFY(addProcess(root, QStringLiteral("9"), QStringLiteral("/opt/nine")));
        QVERIFY(addProcess(root, QStringLiteral("200"), QStringLiteral("/opt/nine"))); // the same program twice
        QVERIFY(addProcess(root, QStringLiteral("11"), QString()));              // exited: no link left
        QVERIFY(addProcess(root, QStringLiteral("self"), QStringLiteral("/opt/self")));
        QVERIFY(addProcess(root, QStringLiteral("012"), QStringLiteral("/opt/padded")));
        QVERIFY(addProcess(root, QStringLiteral("0"), QStringLiteral("/opt/zero")));
        QVERIFY(QFile(root.filePath(QStringLiteral("13"))).open(QIODevice::WriteOnly)); // a file, not a process

        const QList<RunningProcess> processes = listProcessesUnder(dir.path());
        QStringList paths;
        for (const RunningProcess &process : processes)
            paths << process.exePath;
        QCOMPARE(paths, (QStringList{QStringLiteral("/opt/nine"), QStringLiteral("/opt/ten"),
                                     QStringLiteral("/opt/nine")}));
        QVERIFY(listProcessesUnder(root.filePath(QStringLiteral("missing"))).isEmpty());
    }

    void listsAtMostTheCap()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        for (int id = 1; id <= kMaxListedProcesses + 20; ++id)
            QVERIFY(addProcess(root, QString::number(id), QStringLiteral("/opt/p%1").arg(id)));
        const QList<RunningProcess> processes = listProcessesUnder(dir.path());
        QCOMPARE(processes.size(), kMaxListedProcesses);
        QCOMPARE(processes.first().exePath, QStringLiteral("/opt/p1"));
        QCOMPARE(processes.last().exePath, QStringLiteral("/opt/p%1").arg(kMaxListedProcesses));
    }
};

NORVA_TEST_GUILESS_MAIN(RunningProcesses)
#include "tst_running_processes.moc"
