// Installer download and launch against the scripted HTTPS server on
// loopback, with small limits: the verified path to the launcher, every
// failure kind with the file gone, and the clean-up of old installers.

#include "fakes/scripted_http_server.h"
#include "fakes/test_pki.h"
#include "platform/installer_file.h"
#include "platform/update_launcher.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "update/update_installer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace norva;
using namespace norva::fakes;

namespace {

// Stands in for the operating system's elevated start, and for the
// installer's version resource.
class RecordingLauncher : public platform::UpdateLauncher {
public:
    // Runs the hook, if one is set, before it answers, so a test can act on the file while the
    // code under test is still deciding whether to launch it. An unset `version` plays an
    // installer without a version resource.
    std::optional<QString> installerVersion(platform::HeldInstaller &installer) override
    {
        // Between the digest and the launch: where another process would act.
        if (betweenDigestAndLaunch)
            betweenDigestAndLaunch(installer.path());
        return version;
    }
    void launchElevated(platform::HeldInstaller &installer, const QString &arguments) override
    {
        // Recorded before the scripted answer can throw, so a refused launch still counts as one
        // call. Tests tell "refused at the launcher" (one call) from "stopped before it" (none) by
        // this.
        calls.push_back({installer.path(), arguments});
        launchedExisted = QFile::exists(installer.path());
        launchedBytes.clear();
        // Read through launchPath(), not path(): after a swap the two can lead to different files,
        // and the bytes that matter are those that would be started. If the file can't be opened,
        // `launchedBytes` stays empty and the comparison in the test fails.
        QFile file(installer.launchPath());
        if (file.open(QIODevice::ReadOnly))
            launchedBytes = file.readAll();
        // Thrown last, once the call, the existence flag and the bytes have been taken.
        if (answer)
            throw platform::LaunchError(*answer, "scripted");
    }
    std::vector<std::pair<QString, QString>> calls;
    // Unset means that the launch succeeds. It stays in force for later calls until a test resets
    // it, as launchFailures does before its retry.
    std::optional<platform::LaunchErrorCode> answer;
    // Equal to the offered 2.0.0 of `kVersions` and newer than its running 1.9.3, so tests that
    // aren't about versions get past the version check without setting anything.
    std::optional<QString> version = QStringLiteral("2.0.0.0");
    // Called from installerVersion, which the installer asks for after hashing and before
    // launching. It may run tasks of its own, as twoInstallersSideBySide does.
    std::function<void(const QString &path)> betweenDigestAndLaunch;
    bool launchedExisted = false;
    QByteArray launchedBytes;
};

// The running version comes first, then the offered one.
const InstallerVersions kVersions{QStringLiteral("1.9.3"), QStringLiteral("2.0.0")};

// Largest accepted download in bytes. Bodies of exactly 1000 must pass and those of 1001 must
// fail, so both sides of the limit are covered.
constexpr qint64 kCap = 1000;

// Builds a body that depends only on its size: the alphabet over and over, so index 25 is 'z' and
// index 26 is 'a' again. A shorter body is a prefix of a longer one, yet their digests differ, so
// a cut download can't pass for a whole one.
QByteArray bodyOf(qsizetype size)
{
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char('a' + i % 26);
    return body;
}

// Writes `bytes` to a new file at `path` last written `secondsAgo` ago.
bool writeAged(const QString &path, const QByteArray &bytes, int secondsAgo)
{
    QFile file(path);
    // NewOnly makes the call fail if the name is already taken. The flush comes before the time is
    // set, because a buffered write reaching the disk afterwards would move the modification time
    // back to now.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    // A negative `secondsAgo` gives a time in the future: -3600 becomes one hour from now.
    return file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

// Lower-case hex, 64 digits.
QString digestOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// One installer with its scripted server, its launcher and a folder of its own. The order of the
// members matters: `dir` is built from `temp`, and `installer` from `launcher`, `dir` and the
// counter. Destruction runs the other way, so the installer is gone before the things it uses and
// the temporary folder goes last. The callback holds `this`, so a rig has to stay where it was
// built.
struct Rig {
    QTemporaryDir temp;
    // Only a path: the rig doesn't create the folder. A test that puts files there first has to
    // call mkpath or run an install before.
    QString dir = temp.filePath(QStringLiteral("updates"));
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    // Raised by the onLaunched callback, which runs on a later turn of the event loop than the end
    // of the download. A check for zero means little until that turn has passed.
    int launchedCount = 0;
    UpdateInstaller installer{launcher, dir, [this]() { ++launchedCount; }};
    ScriptedHttpServer server;

    Rig()
    {
        // The 300 ms limit is far below the 20 s gap of the stalled-body case, so that failure
        // comes quickly, and far above the few milliseconds between chunks in the good downloads.
        installer.setLimits({std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::milliseconds(300), kCap});
        // Lets the client accept the certificate of the scripted HTTPS server. Without it each
        // download would end in a network error.
        installer.setSslConfiguration(TestPki::instance().clientSslConfiguration());
    }
    // Hidden and system files are listed too, so a leftover can't escape a check for an empty
    // folder. Directories are left out and need a check of their own. A folder that doesn't exist
    // gives an empty list.
    QStringList files() const { return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    // The failure kind, or none when it succeeded.
    std::optional<UpdateInstallErrorKind> install(const QString &url, const QString &sha256,
                                                  std::vector<std::optional<double>> *progress = nullptr)
    {
        // Only UpdateInstallException becomes a return value. Anything else, such as a LaunchError
        // that wasn't translated, leaves this method and fails the test.
        try {
            test::runTask(installer.downloadAndInstall(
                url, sha256,
                [progress](std::optional<double> value) {
                    // The pointer may be null, for tests that don't look at the progress.
                    if (progress)
                        progress->push_back(value);
                },
                kVersions));
            return std::nullopt;
        } catch (const UpdateInstallException &error) {
            return error.kind();
        }
    }
};

} // namespace

// Needed for these types to travel through the data tables of QTest, and placed outside the
// namespaces because the macro specialises a Qt template.
Q_DECLARE_METATYPE(norva::fakes::ScriptedReply)
Q_DECLARE_METATYPE(norva::UpdateInstallErrorKind)

class TestUpdateInstaller : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exceptionTexts()
    {
        // The exception wraps the bare name of the kind, while toString of the kind itself puts
        // the name of the enum in front.
        QCOMPARE(UpdateInstallException(UpdateInstallErrorKind::checksum).toString(),
                 QStringLiteral("UpdateInstallException(checksum)"));
        QCOMPARE(toString(UpdateInstallErrorKind::launchCancelled),
                 QStringLiteral("UpdateInstallErrorKind.launchCancelled"));
    }

    void sha256OfKnownFile()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("abc")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc");
        // Closed before hashing, so that the three buffered bytes are in the file when
        // sha256OfFile opens it by name.
        file.close();
        // The published SHA-256 test vector for "abc", so the result is checked against the
        // standard and not against the helper digestOf.
        QCOMPARE(test::runTask(sha256OfFile(file.fileName())),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    // A body of exactly the cap, verified: the launcher gets the path and the
    // arguments, then onLaunched runs; the file stays for the installer.
    void verifiedDownloadReachesLauncher()
    {
        Rig rig;
        const QByteArray body = bodyOf(kCap);
        ScriptedReply reply = ScriptedReply::text(body, 200, "application/octet-stream");
        // 1000 bytes go out as 300, 300, 300 and 100, which gives the progress more than one step
        // to report.
        reply.dripChunk = 300;
        reply.dripInterval = std::chrono::milliseconds(5);
        rig.server.route(QStringLiteral("/setup.exe"), reply);
        std::vector<std::optional<double>> progress;

        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digestOf(body), &progress),
                 std::optional<UpdateInstallErrorKind>());
        QCOMPARE(rig.launcher->calls.size(), std::size_t(1));
        // These refer into the first element of `calls`, so no further launch may be recorded
        // while they are in use.
        const auto &[path, arguments] = rig.launcher->calls.front();
        QCOMPARE(arguments, QStringLiteral("/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /RELAUNCH=1"));
        // The launcher may be given a path with native separators, while Qt compares paths with
        // forward slashes.
        const QFileInfo launched(QDir::fromNativeSeparators(path));
        QCOMPARE(launched.absolutePath(), QFileInfo(rig.dir).absoluteFilePath());
        QVERIFY(launched.fileName().startsWith(QStringLiteral("NorvaZorudir-Setup-")));
        // The number before the extension counts the downloads of this installer from 0. A retry
        // ends in -1, as launchFailures shows.
        QVERIFY(launched.fileName().endsWith(QStringLiteral("-0.exe")));
        QVERIFY(rig.launcher->launchedExisted);
        QCOMPARE(rig.launcher->launchedBytes, body);
        // Waits, because the callback comes after the task has already finished.
        QTRY_COMPARE(rig.launchedCount, 1);
        QCOMPARE(rig.files(), QStringList{launched.fileName()});
        QCOMPARE(rig.installer.downloadCounter(), 1);

        QVERIFY(!progress.empty());
        QCOMPARE(progress.back(), std::optional<double>(1.0));
        // value() throws on an unset entry, so this loop also proves that each report carries a
        // fraction when the length is known, besides never going backwards.
        for (std::size_t i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i].value() >= progress[i - 1].value());
#ifndef Q_OS_WIN
        // Only the owner may enter the folder.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        // The mask keeps the group and other bits alone; the owner's bits are free to vary.
        QCOMPARE(QFileInfo(rig.dir).permissions() & others, QFile::Permissions());
#endif
    }

    // The installer goes while a download is in flight, or once it has
    // succeeded but before onLaunched's turn: the wait ends with
    // TaskCancelled (or the success stands), the file of a cut download is
    // deleted, and neither the launcher nor onLaunched runs afterwards.
    void goneInstallerRunsNothingMore_data()
    {
        QTest::addColumn<bool>("midDownload");
        QTest::newRow("mid download") << true;
        QTest::newRow("before onLaunched") << false;
    }
    void goneInstallerRunsNothingMore()
    {
        QFETCH(bool, midDownload);
        QTemporaryDir temp;
        const QString dir = temp.filePath(QStringLiteral("updates"));
        ScriptedHttpServer server;
        const QByteArray body = bodyOf(kCap);
        ScriptedReply reply = ScriptedReply::text(body, 200, "application/octet-stream");
        reply.dripChunk = 100;
        // Ten chunks of 100 bytes, 20 ms apart, spread the body over roughly 200 ms. That leaves
        // time to destroy the installer between the first progress report and the end.
        reply.dripInterval = std::chrono::milliseconds(20);
        server.route(QStringLiteral("/setup.exe"), reply);
        auto launcher = std::make_shared<RecordingLauncher>();
        int launchedCount = 0;
        // Held by pointer rather than in a Rig, so that it can be destroyed while the server, the
        // launcher and the counter live on to be examined.
        auto installer = std::make_unique<UpdateInstaller>(launcher, dir, [&launchedCount]() { ++launchedCount; });
        // All time limits are 5 s here, well above the length of the transfer, so a timeout can't
        // end the download before the destruction does.
        installer->setLimits({std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(5), kCap});
        installer->setSslConfiguration(TestPki::instance().clientSslConfiguration());

        int progressCount = 0;
        std::optional<QString> outcome; // "done", "cancelled" or the failure
        // Detached, so the test goes on while the download runs. The coroutine uses the test's
        // locals by reference and records how it ended in `outcome`; each case waits for or checks
        // that before the locals go.
        spawnDetached(QStringLiteral("install"), [&]() -> QCoro::Task<> {
            try {
                co_await installer->downloadAndInstall(
                    server.url(QStringLiteral("/setup.exe")), digestOf(body),
                    [&progressCount](std::optional<double>) { ++progressCount; }, kVersions);
                outcome = QStringLiteral("done");
                // Gone before the next turn of the loop, where onLaunched waits.
                installer.reset();
            } catch (const TaskCancelled &) {
                // Kept apart from the installer's own failures: a destroyed installer must end the
                // wait as a cancellation, not as a network error.
                outcome = QStringLiteral("cancelled");
            } catch (const UpdateInstallException &error) {
                outcome = error.toString();
            }
        });
        if (midDownload) {
            // A progress report shows that the transfer has begun, and the unset `outcome` after
            // it that the transfer hasn't ended.
            QTRY_VERIFY(progressCount > 0);
            QVERIFY(!outcome);
            installer.reset();
            // Compared at once, without waiting: destroying the installer has to resume the
            // waiting coroutine and delete the partial file before reset() returns.
            QCOMPARE(outcome, std::optional<QString>(QStringLiteral("cancelled")));
            QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        } else {
            QTRY_VERIFY(outcome);
            QCOMPARE(*outcome, QStringLiteral("done"));
            // The launcher was already called when the success was reported; what the destruction
            // must hold back is onLaunched.
            QCOMPARE(launcher->calls.size(), std::size_t(1));
        }
        // A later turn of the loop than onLaunched's would have been.
        bool turned = false;
        QTimer::singleShot(0, [&turned]() { turned = true; });
        QTRY_VERIFY(turned);
        // Checked again after the extra turn, so a launch that was merely delayed would show up
        // here.
        QCOMPARE(launcher->calls.size(), std::size_t(midDownload ? 0 : 1));
        QCOMPARE(launchedCount, 0);
    }

    void unknownLengthReportsNoneThenOne()
    {
        Rig rig;
        const QByteArray body = bodyOf(600);
        ScriptedReply reply = ScriptedReply::text(body, 200, "application/octet-stream");
        // Without the header the total is unknown and no fraction can be formed, so the reports
        // are unset until the final 1.0.
        reply.omitContentLength = true;
        rig.server.route(QStringLiteral("/setup.exe"), reply);
        std::vector<std::optional<double>> progress;
        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digestOf(body), &progress),
                 std::optional<UpdateInstallErrorKind>());
        // At least one report while the bytes arrive and the closing one.
        QVERIFY(progress.size() >= 2);
        QCOMPARE(progress.back(), std::optional<double>(1.0));
        // Stops one short of the end, since the last entry is the 1.0 checked above.
        for (std::size_t i = 0; i + 1 < progress.size(); ++i)
            QVERIFY2(!progress[i].has_value(), qPrintable(QString::number(i)));
    }

    void failures_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("rightDigest");
        QTest::addColumn<UpdateInstallErrorKind>("expected");
        // 500 bytes is half the cap, so the rows that use this body can't fail for its size.
        const QByteArray body = bodyOf(500);
        const auto octets = [](QByteArray bytes) {
            return ScriptedReply::text(std::move(bytes), 200, "application/octet-stream");
        };

        QTest::newRow("wrong digest") << octets(body) << false << UpdateInstallErrorKind::checksum;
        QTest::newRow("not found") << ScriptedReply::withStatus(404) << true << UpdateInstallErrorKind::network;
        QTest::newRow("announced length over the cap")
            << octets(bodyOf(kCap + 1)) << true << UpdateInstallErrorKind::network;
        // The same 1001 bytes as the row before, but with no announced length: the excess can be
        // noticed only by counting what arrives.
        ScriptedReply unannounced = octets(bodyOf(kCap + 1));
        unannounced.omitContentLength = true;
        QTest::newRow("body over the cap") << unannounced << true << UpdateInstallErrorKind::network;
        ScriptedReply stalled = octets(body);
        stalled.dripChunk = 100;
        // After the first 100 bytes nothing follows for 20 s, far beyond the 300 ms limit.
        stalled.dripInterval = std::chrono::seconds(20);
        QTest::newRow("stalled body") << stalled << true << UpdateInstallErrorKind::network;
        ScriptedReply dropped = octets(body);
        // The connection closes after 200 of the announced 500 bytes. The cut body must be
        // reported as a network failure, not hashed and reported as a checksum failure.
        dropped.closeAfterBodyBytes = 200;
        QTest::newRow("dropped connection") << dropped << true << UpdateInstallErrorKind::network;
        ScriptedReply silent;
        // The connection is accepted but no response headers come.
        silent.stall = true;
        QTest::newRow("no headers") << silent << true << UpdateInstallErrorKind::network;
    }
    void failures()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, rightDigest);
        QFETCH(UpdateInstallErrorKind, expected);
        Rig rig;
        // The rig allows 5 s for the second limit, the one that covers waiting for headers. It is
        // shortened so that the silent server fails in 300 ms.
        if (reply.stall)
            rig.installer.setLimits(
                {std::chrono::seconds(5), std::chrono::milliseconds(300), std::chrono::milliseconds(300), kCap});
        rig.server.route(QStringLiteral("/setup.exe"), reply);
        // For the network rows the digest is the right one for the full scripted body, so a
        // checksum failure can't hide the cause under test.
        const QString digest = rightDigest ? digestOf(reply.body) : digestOf("something else");
        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digest),
                 std::optional<UpdateInstallErrorKind>(expected));
        QVERIFY(rig.launcher->calls.empty());
        // Whatever had been written before the failure must be gone by the time the caller sees
        // the exception.
        QCOMPARE(rig.files(), QStringList());
        QCOMPARE(rig.launchedCount, 0);
    }

    void launchFailures_data()
    {
        QTest::addColumn<platform::LaunchErrorCode>("answer");
        QTest::addColumn<UpdateInstallErrorKind>("expected");
        QTest::newRow("declined") << platform::LaunchErrorCode::cancelled << UpdateInstallErrorKind::launchCancelled;
        QTest::newRow("failed") << platform::LaunchErrorCode::failed << UpdateInstallErrorKind::launchFailed;
        // A signer that isn't trusted is reported as the same kind as a wrong digest, so the
        // caller can't tell the two apart by the kind.
        QTest::newRow("signer not trusted") << platform::LaunchErrorCode::untrusted << UpdateInstallErrorKind::checksum;
    }
    void launchFailures()
    {
        QFETCH(platform::LaunchErrorCode, answer);
        QFETCH(UpdateInstallErrorKind, expected);
        Rig rig;
        const QByteArray body = bodyOf(300);
        rig.server.route(QStringLiteral("/setup.exe"), ScriptedReply::text(body, 200, "application/octet-stream"));
        rig.launcher->answer = answer;
        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digestOf(body)),
                 std::optional<UpdateInstallErrorKind>(expected));
        // One call shows that the download and its checks passed and that the failure came from
        // the launcher.
        QCOMPARE(rig.launcher->calls.size(), std::size_t(1));
        QCOMPARE(rig.files(), QStringList());
        // Gives a wrongly queued onLaunched its turn before the count is checked.
        test::flushEvents();
        QCOMPARE(rig.launchedCount, 0);

        // A retry gets a new file name.
        rig.launcher->answer.reset();
        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digestOf(body)),
                 std::optional<UpdateInstallErrorKind>());
        // The counter went up although the first attempt failed, so the second file doesn't reuse
        // the name ending in -0.
        QVERIFY(rig.launcher->calls.back().first.endsWith(QStringLiteral("-1.exe")));
    }

    // Only https is ever downloaded and run.
    void plainHttpIsRefused()
    {
        Rig rig;
        // A second server without TLS, as the one in the rig speaks HTTPS.
        ScriptedHttpServer plain(ScriptedHttpServer::Options{ScriptedHttpServer::Mode::http, std::nullopt, false});
        const QByteArray body = bodyOf(300);
        plain.route(QStringLiteral("/setup.exe"), ScriptedReply::text(body, 200, "application/octet-stream"));
        // The route, the body and the digest are all right, so the scheme is the one thing left to
        // refuse.
        QCOMPARE(rig.install(plain.url(QStringLiteral("/setup.exe")), digestOf(body)),
                 std::optional<UpdateInstallErrorKind>(UpdateInstallErrorKind::network));
        // No connection at all: the address is turned down before anything is sent.
        QCOMPARE(plain.connectionCount(), 0);
        QVERIFY(rig.launcher->calls.empty());
    }

    void removeOldInstallersKeepsOthersAndThisRun()
    {
        Rig rig;
        const QByteArray body = bodyOf(300);
        rig.server.route(QStringLiteral("/setup.exe"), ScriptedReply::text(body, 200, "application/octet-stream"));
        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digestOf(body)),
                 std::optional<UpdateInstallErrorKind>());
        // The file of this run, which the clean-up has to keep. If the folder were empty, value(0)
        // would give an empty string and the final comparison would fail.
        const QString current = rig.files().value(0);

        QDir dir(rig.dir);
        // Left by an earlier run: written two hours ago.
        const auto touch = [&](const QString &name) { QVERIFY(writeAged(dir.filePath(name), "x", 2 * 3600)); };
        // This file and the next are the ones that must go. The second shows that the part between
        // prefix and extension needn't be a number.
        touch(QStringLiteral("NorvaZorudir-Setup-1700000000000-0.exe"));
        touch(QStringLiteral("NorvaZorudir-Setup-old.exe"));
        // This and the three that follow are just as old but stay: a different case of the
        // extension, a different case of the prefix, another suffix and another name.
        touch(QStringLiteral("NorvaZorudir-Setup-1.EXE"));
        touch(QStringLiteral("norvazorudir-setup-1.exe"));
        touch(QStringLiteral("NorvaZorudir-Setup-1.exe.part"));
        touch(QStringLiteral("other.exe"));
        // A folder stays even when its name fits the pattern, and the clean-up doesn't go down
        // into subfolders, where the nested file has a fitting name and age.
        QVERIFY(dir.mkdir(QStringLiteral("NorvaZorudir-Setup-dir.exe")));
        QVERIFY(dir.mkdir(QStringLiteral("nested")));
        touch(QStringLiteral("nested/NorvaZorudir-Setup-2-0.exe"));
        // Another client's download of a moment ago, and one stamped in the future.
        QVERIFY(writeAged(dir.filePath(QStringLiteral("NorvaZorudir-Setup-1800000000000-0.exe")), "x", 60));
        // Stamped one hour ahead, as after a clock change. Its age is negative, which must count
        // as recent and not as old.
        QVERIFY(writeAged(dir.filePath(QStringLiteral("NorvaZorudir-Setup-1900000000000-0.exe")), "x", -3600));

        test::runTask(rig.installer.removeOldInstallers());
        QStringList expected{current,
                             QStringLiteral("NorvaZorudir-Setup-1800000000000-0.exe"),
                             QStringLiteral("NorvaZorudir-Setup-1900000000000-0.exe"),
                             QStringLiteral("NorvaZorudir-Setup-1.EXE"),
                             QStringLiteral("norvazorudir-setup-1.exe"),
                             QStringLiteral("NorvaZorudir-Setup-1.exe.part"),
                             QStringLiteral("other.exe")};
        // Both lists are sorted the same way, since the order of a directory listing may differ
        // from that of QStringList::sort.
        expected.sort();
        QStringList left = rig.files();
        left.sort();
        QCOMPARE(left, expected);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("nested/NorvaZorudir-Setup-2-0.exe"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("NorvaZorudir-Setup-dir.exe"))).isDir());
    }

    // The installer's own version decides, not the offer's label: it must be
    // newer than the running client and be the offered one. Anything else
    // is refused before the launch, and the file deleted.
    void installerVersionMustBeTheOfferedNewerOne_data()
    {
        QTest::addColumn<QString>("own"); // "-" for no version resource
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("starts");
        // The four-part file version equals the three-part offer, because missing parts count as
        // zero.
        QTest::newRow("the offered one") << "2.0.0.0"
                                         << "2.0.0" << true;
        QTest::newRow("offer with build metadata") << "2.0.0.0"
                                                   << "2.0.0+41" << true;
        QTest::newRow("older than the running client") << "1.8.0.0"
                                                       << "2.0.0" << false;
        QTest::newRow("the running version") << "1.9.3.0"
                                             << "2.0.0" << false;
        // File and offer agree here, but 1.8.0 is below the running 1.9.3: matching the offer
        // isn't enough.
        QTest::newRow("older, and offered so") << "1.8.0.0"
                                               << "1.8.0" << false;
        // The reverse case: 1.9.4 is newer than 1.9.3, but it isn't the offered 2.0.0.
        QTest::newRow("newer but not the offered one") << "1.9.4.0"
                                                       << "2.0.0" << false;
        QTest::newRow("newer than the offered one") << "2.0.1.0"
                                                    << "2.0.0" << false;
        QTest::newRow("no version resource") << "-"
                                             << "2.0.0" << false;
        // An offer that can't be read as a version can't be matched, so the launch is refused even
        // though the file itself is newer.
        QTest::newRow("unreadable offer") << "2.0.0.0"
                                          << "2.0-beta" << false;
    }
    void installerVersionMustBeTheOfferedNewerOne()
    {
        QFETCH(QString, own);
        QFETCH(QString, offered);
        QFETCH(bool, starts);
        Rig rig;
        const QByteArray body = bodyOf(300);
        rig.server.route(QStringLiteral("/setup.exe"), ScriptedReply::text(body, 200, "application/octet-stream"));
        // Turns the "-" of the table into an unset version.
        rig.launcher->version = own == QLatin1String("-") ? std::nullopt : std::optional<QString>(own);
        std::optional<UpdateInstallErrorKind> outcome;
        try {
            // Called directly, because Rig::install passes the fixed `kVersions`. The empty
            // progress callback shows that a caller may leave it out.
            test::runTask(rig.installer.downloadAndInstall(rig.server.url(QStringLiteral("/setup.exe")), digestOf(body),
                                                           {}, InstallerVersions{kVersions.running, offered}));
        } catch (const UpdateInstallException &error) {
            outcome = error.kind();
        }
        if (starts) {
            QCOMPARE(outcome, std::optional<UpdateInstallErrorKind>());
            QCOMPARE(rig.launcher->calls.size(), std::size_t(1));
            return;
        }
        // A version that doesn't fit is reported with the same kind as a wrong digest.
        QCOMPARE(outcome, std::optional<UpdateInstallErrorKind>(UpdateInstallErrorKind::checksum));
        QVERIFY(rig.launcher->calls.empty());
        QCOMPARE(rig.files(), QStringList());
        test::flushEvents();
        QCOMPARE(rig.launchedCount, 0);
    }

    // A process of the same user puts another file in the installer's place
    // after the digest: what starts is still the file that was hashed.
    void fileSwappedAfterTheDigestIsNotWhatStarts()
    {
        Rig rig;
        const QByteArray body = bodyOf(400);
        rig.server.route(QStringLiteral("/setup.exe"), ScriptedReply::text(body, 200, "application/octet-stream"));
        bool swapped = false;
        // Writes the other file beside the installer, removes the installer and renames the other
        // into its place. If the other file can't be written, `swapped` stays false, which the
        // check for non-Windows systems below then reports.
        rig.launcher->betweenDigestAndLaunch = [&swapped](const QString &path) {
            const QString other = path + QStringLiteral(".other");
            QFile file(other);
            if (!file.open(QIODevice::WriteOnly))
                return;
            file.write("MZ something else");
            file.close();
            QFile::remove(path);
            swapped = QFile::rename(other, path); // Windows refuses both: the file is held
            // Cleans up after a refused rename; after a successful one there is nothing left under
            // this name.
            QFile::remove(other);
        };
        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digestOf(body)),
                 std::optional<UpdateInstallErrorKind>());
        // The bytes come from launchPath(), so they show what would start and not what now lies
        // under the old name.
        QCOMPARE(rig.launcher->launchedBytes, body);
#ifdef Q_OS_WIN
        QVERIFY(!swapped);
#else
        QVERIFY(swapped); // the folder is the user's own; the held descriptor is what starts
#endif
    }

    // Two clients of one user side by side: each one's start cleans the
    // shared folder while the other has a verified download waiting for its
    // launch. Each launch gets its whole file; what an earlier run left is
    // removed.
    void twoInstallersSideBySide()
    {
        Rig first;
        // Shares the launcher and the folder with `first` but has its own counter, and an empty
        // onLaunched. The launcher's records therefore always describe the latest launch,
        // whichever installer made it.
        UpdateInstaller second(first.launcher, first.dir, {});
        second.setLimits(first.installer.limits());
        second.setSslConfiguration(TestPki::instance().clientSslConfiguration());
        const QByteArray firstBody = bodyOf(500);
        const QByteArray secondBody = bodyOf(700);
        first.server.route(QStringLiteral("/first.exe"),
                           ScriptedReply::text(firstBody, 200, "application/octet-stream"));
        first.server.route(QStringLiteral("/second.exe"),
                           ScriptedReply::text(secondBody, 200, "application/octet-stream"));
        // Nothing has been downloaded yet, so the folder has to be made before the leftover can be
        // written.
        QVERIFY(QDir().mkpath(first.dir));
        const QString leftover = QDir(first.dir).filePath(QStringLiteral("NorvaZorudir-Setup-1700000000000-0.exe"));
        QVERIFY(writeAged(leftover, "old", 2 * 3600));

        // Fires inside the launch sequence of `first`, when its file is complete and hashed but
        // not yet started.
        first.launcher->betweenDigestAndLaunch = [&second](const QString &) {
            test::runTask(second.removeOldInstallers());
        };
        QCOMPARE(first.install(first.server.url(QStringLiteral("/first.exe")), digestOf(firstBody)),
                 std::optional<UpdateInstallErrorKind>());
        QVERIFY(first.launcher->launchedExisted);
        QCOMPARE(first.launcher->launchedBytes, firstBody);
        // Proves that the clean-up did run inside the hook, so the survival of the first download
        // isn't due to a clean-up that did nothing.
        QVERIFY(!QFile::exists(leftover));

        // Now with the roles exchanged: `first` cleans while the file of `second` waits.
        first.launcher->betweenDigestAndLaunch = [&first](const QString &) {
            test::runTask(first.installer.removeOldInstallers());
        };
        try {
            test::runTask(second.downloadAndInstall(first.server.url(QStringLiteral("/second.exe")),
                                                    digestOf(secondBody), {}, kVersions));
        } catch (const UpdateInstallException &error) {
            QFAIL(qPrintable(error.toString()));
        }
        QVERIFY(first.launcher->launchedExisted);
        QCOMPARE(first.launcher->launchedBytes, secondBody);
        // One file from each installer. Both counters start at 0, so the names must differ in the
        // part before the final number.
        QCOMPARE(first.files().size(), 2);
    }

    // An installer that a running client holds stays, however old; once it
    // is let go the next clean-up removes it.
    void heldInstallerOutlivesTheCleanUp()
    {
        Rig rig;
        QVERIFY(QDir().mkpath(rig.dir));
        const QString path = QDir(rig.dir).filePath(QStringLiteral("NorvaZorudir-Setup-1700000000000-3.exe"));
        // Two hours old and with a fitting name, like the files that
        // removeOldInstallersKeepsOthersAndThisRun expects to be deleted; only the hold can save
        // it.
        QVERIFY(writeAged(path, "MZ held", 2 * 3600));
        QString why;
        // Returns null on failure and puts the reason into `why`, which the check below prints.
        std::unique_ptr<platform::HeldInstaller> held = platform::HeldInstaller::open(path, &why);
        QVERIFY2(held, qPrintable(why));
        test::runTask(rig.installer.removeOldInstallers());
        QVERIFY(QFile::exists(path));
        // The held file must still be readable, not merely present in the folder.
        QCOMPARE(held->reader().readAll(), QByteArray("MZ held"));
        held.reset();
        test::runTask(rig.installer.removeOldInstallers());
        QVERIFY(!QFile::exists(path));
    }

    void removeOldInstallersWithoutFolder()
    {
        // A folder that was never made is the normal state before the first download. The clean-up
        // has to finish without throwing; there is nothing else to compare.
        UpdateInstaller installer(std::make_shared<RecordingLauncher>(), QStringLiteral("/nonexistent/norva-updates"),
                                  {});
        test::runTask(installer.removeOldInstallers());
    }
};

NORVA_TEST_GUILESS_MAIN(TestUpdateInstaller)
#include "tst_update_installer.moc"
