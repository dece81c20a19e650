// Installer download and launch against the scripted HTTPS server on
// loopback, with small limits: the verified path to the launcher, every
// failure kind with the file gone, and the clean-up of old installers.

#include "fakes/scripted_http_server.h"
#include "fakes/test_pki.h"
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

// Stands in for the operating system's elevated start.
class RecordingLauncher : public platform::UpdateLauncher {
public:
    void launchElevated(const QString &path, const QString &arguments) override
    {
        calls.push_back({path, arguments});
        launchedExisted = QFile::exists(path);
        launchedBytes.clear();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            launchedBytes = file.readAll();
        if (answer)
            throw platform::LaunchError(*answer, "scripted");
    }
    std::vector<std::pair<QString, QString>> calls;
    std::optional<platform::LaunchErrorCode> answer;
    bool launchedExisted = false;
    QByteArray launchedBytes;
};

constexpr qint64 kCap = 1000;

QByteArray bodyOf(qsizetype size)
{
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char('a' + i % 26);
    return body;
}

QString digestOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

struct Rig {
    QTemporaryDir temp;
    QString dir = temp.filePath(QStringLiteral("updates"));
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    int launchedCount = 0;
    UpdateInstaller installer{launcher, dir, [this]() { ++launchedCount; }};
    ScriptedHttpServer server;

    Rig()
    {
        installer.setLimits({std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::milliseconds(300), kCap});
        installer.setSslConfiguration(TestPki::instance().clientSslConfiguration());
    }
    QStringList files() const
    {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // The failure kind, or none when it succeeded.
    std::optional<UpdateInstallErrorKind> install(const QString &url, const QString &sha256,
                                                  std::vector<std::optional<double>> *progress = nullptr)
    {
        try {
            test::runTask(installer.downloadAndInstall(url, sha256, [progress](std::optional<double> value) {
                if (progress)
                    progress->push_back(value);
            }));
            return std::nullopt;
        } catch (const UpdateInstallException &error) {
            return error.kind();
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(norva::fakes::ScriptedReply)
Q_DECLARE_METATYPE(norva::UpdateInstallErrorKind)

class TestUpdateInstaller : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exceptionTexts()
    {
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
        file.close();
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
        reply.dripChunk = 300;
        reply.dripInterval = std::chrono::milliseconds(5);
        rig.server.route(QStringLiteral("/setup.exe"), reply);
        std::vector<std::optional<double>> progress;

        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digestOf(body), &progress),
                 std::optional<UpdateInstallErrorKind>());
        QCOMPARE(rig.launcher->calls.size(), std::size_t(1));
        const auto &[path, arguments] = rig.launcher->calls.front();
        QCOMPARE(arguments, QStringLiteral("/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /RELAUNCH=1"));
        const QFileInfo launched(QDir::fromNativeSeparators(path));
        QCOMPARE(launched.absolutePath(), QFileInfo(rig.dir).absoluteFilePath());
        QVERIFY(launched.fileName().startsWith(QStringLiteral("NorvaZorudir-Setup-")));
        QVERIFY(launched.fileName().endsWith(QStringLiteral("-0.exe")));
        QVERIFY(rig.launcher->launchedExisted);
        QCOMPARE(rig.launcher->launchedBytes, body);
        QTRY_COMPARE(rig.launchedCount, 1);
        QCOMPARE(rig.files(), QStringList{launched.fileName()});
        QCOMPARE(rig.installer.downloadCounter(), 1);

        QVERIFY(!progress.empty());
        QCOMPARE(progress.back(), std::optional<double>(1.0));
        for (std::size_t i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i].value() >= progress[i - 1].value());
#ifndef Q_OS_WIN
        // Only the owner may enter the folder.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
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
        reply.dripInterval = std::chrono::milliseconds(20);
        server.route(QStringLiteral("/setup.exe"), reply);
        auto launcher = std::make_shared<RecordingLauncher>();
        int launchedCount = 0;
        auto installer = std::make_unique<UpdateInstaller>(launcher, dir, [&launchedCount]() { ++launchedCount; });
        installer->setLimits({std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(5), kCap});
        installer->setSslConfiguration(TestPki::instance().clientSslConfiguration());

        int progressCount = 0;
        std::optional<QString> outcome; // "done", "cancelled" or the failure
        spawnDetached(QStringLiteral("install"), [&]() -> QCoro::Task<> {
            try {
                co_await installer->downloadAndInstall(server.url(QStringLiteral("/setup.exe")), digestOf(body),
                                                       [&progressCount](std::optional<double>) { ++progressCount; });
                outcome = QStringLiteral("done");
                // Gone before the next turn of the loop, where onLaunched waits.
                installer.reset();
            } catch (const TaskCancelled &) {
                outcome = QStringLiteral("cancelled");
            } catch (const UpdateInstallException &error) {
                outcome = error.toString();
            }
        });
        if (midDownload) {
            QTRY_VERIFY(progressCount > 0);
            QVERIFY(!outcome);
            installer.reset();
            QCOMPARE(outcome, std::optional<QString>(QStringLiteral("cancelled")));
            QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        } else {
            QTRY_VERIFY(outcome);
            QCOMPARE(*outcome, QStringLiteral("done"));
            QCOMPARE(launcher->calls.size(), std::size_t(1));
        }
        // A later turn of the loop than onLaunched's would have been.
        bool turned = false;
        QTimer::singleShot(0, [&turned]() { turned = true; });
        QTRY_VERIFY(turned);
        QCOMPARE(launcher->calls.size(), std::size_t(midDownload ? 0 : 1));
        QCOMPARE(launchedCount, 0);
    }

    void unknownLengthReportsNoneThenOne()
    {
        Rig rig;
        const QByteArray body = bodyOf(600);
        ScriptedReply reply = ScriptedReply::text(body, 200, "application/octet-stream");
        reply.omitContentLength = true;
        rig.server.route(QStringLiteral("/setup.exe"), reply);
        std::vector<std::optional<double>> progress;
        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digestOf(body), &progress),
                 std::optional<UpdateInstallErrorKind>());
        QVERIFY(progress.size() >= 2);
        QCOMPARE(progress.back(), std::optional<double>(1.0));
        for (std::size_t i = 0; i + 1 < progress.size(); ++i)
            QVERIFY2(!progress[i].has_value(), qPrintable(QString::number(i)));
    }

    void failures_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("rightDigest");
        QTest::addColumn<UpdateInstallErrorKind>("expected");
        const QByteArray body = bodyOf(500);
        const auto octets = [](QByteArray bytes) {
            return ScriptedReply::text(std::move(bytes), 200, "application/octet-stream");
        };

        QTest::newRow("wrong digest") << octets(body) << false << UpdateInstallErrorKind::checksum;
        QTest::newRow("not found") << ScriptedReply::withStatus(404) << true << UpdateInstallErrorKind::network;
        QTest::newRow("announced length over the cap")
            << octets(bodyOf(kCap + 1)) << true << UpdateInstallErrorKind::network;
        ScriptedReply unannounced = octets(bodyOf(kCap + 1));
        unannounced.omitContentLength = true;
        QTest::newRow("body over the cap") << unannounced << true << UpdateInstallErrorKind::network;
        ScriptedReply stalled = octets(body);
        stalled.dripChunk = 100;
        stalled.dripInterval = std::chrono::seconds(20);
        QTest::newRow("stalled body") << stalled << true << UpdateInstallErrorKind::network;
        ScriptedReply dropped = octets(body);
        dropped.closeAfterBodyBytes = 200;
        QTest::newRow("dropped connection") << dropped << true << UpdateInstallErrorKind::network;
        ScriptedReply silent;
        silent.stall = true;
        QTest::newRow("no headers") << silent << true << UpdateInstallErrorKind::network;
    }
    void failures()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, rightDigest);
        QFETCH(UpdateInstallErrorKind, expected);
        Rig rig;
        if (reply.stall)
            rig.installer.setLimits({std::chrono::seconds(5), std::chrono::milliseconds(300),
                                     std::chrono::milliseconds(300), kCap});
        rig.server.route(QStringLiteral("/setup.exe"), reply);
        const QString digest = rightDigest ? digestOf(reply.body) : digestOf("something else");
        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digest),
                 std::optional<UpdateInstallErrorKind>(expected));
        QVERIFY(rig.launcher->calls.empty());
        QCOMPARE(rig.files(), QStringList());
        QCOMPARE(rig.launchedCount, 0);
    }

    void launchFailures_data()
    {
        QTest::addColumn<platform::LaunchErrorCode>("answer");
        QTest::addColumn<UpdateInstallErrorKind>("expected");
        QTest::newRow("declined") << platform::LaunchErrorCode::cancelled << UpdateInstallErrorKind::launchCancelled;
        QTest::newRow("failed") << platform::LaunchErrorCode::failed << UpdateInstallErrorKind::launchFailed;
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
        QCOMPARE(rig.launcher->calls.size(), std::size_t(1));
        QCOMPARE(rig.files(), QStringList());
        test::flushEvents();
        QCOMPARE(rig.launchedCount, 0);

        // A retry gets a new file name.
        rig.launcher->answer.reset();
        QCOMPARE(rig.install(rig.server.url(QStringLiteral("/setup.exe")), digestOf(body)),
                 std::optional<UpdateInstallErrorKind>());
        QVERIFY(rig.launcher->calls.back().first.endsWith(QStringLiteral("-1.exe")));
    }

    // Only https is ever downloaded and run.
    void plainHttpIsRefused()
    {
        Rig rig;
        ScriptedHttpServer plain(ScriptedHttpServer::Options{ScriptedHttpServer::Mode::http, std::nullopt, false});
        const QByteArray body = bodyOf(300);
        plain.route(QStringLiteral("/setup.exe"), ScriptedReply::text(body, 200, "application/octet-stream"));
        QCOMPARE(rig.install(plain.url(QStringLiteral("/setup.exe")), digestOf(body)),
                 std::optional<UpdateInstallErrorKind>(UpdateInstallErrorKind::network));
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
        const QString current = rig.files().value(0);

        QDir dir(rig.dir);
        const auto touch = [&](const QString &name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        };
        touch(QStringLiteral("NorvaZorudir-Setup-1700000000000-0.exe"));
        touch(QStringLiteral("NorvaZorudir-Setup-old.exe"));
        touch(QStringLiteral("NorvaZorudir-Setup-1.EXE"));
        touch(QStringLiteral("norvazorudir-setup-1.exe"));
        touch(QStringLiteral("NorvaZorudir-Setup-1.exe.part"));
        touch(QStringLiteral("other.exe"));
        QVERIFY(dir.mkdir(QStringLiteral("NorvaZorudir-Setup-dir.exe")));
        QVERIFY(dir.mkdir(QStringLiteral("nested")));
        touch(QStringLiteral("nested/NorvaZorudir-Setup-2-0.exe"));

        test::runTask(rig.installer.removeOldInstallers());
        QStringList expected{current, QStringLiteral("NorvaZorudir-Setup-1.EXE"),
                             QStringLiteral("norvazorudir-setup-1.exe"), QStringLiteral("NorvaZorudir-Setup-1.exe.part"),
                             QStringLiteral("other.exe")};
        expected.sort();
        QStringList left = rig.files();
        left.sort();
        QCOMPARE(left, expected);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("nested/NorvaZorudir-Setup-2-0.exe"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("NorvaZorudir-Setup-dir.exe"))).isDir());
    }

    void removeOldInstallersWithoutFolder()
    {
        UpdateInstaller installer(std::make_shared<RecordingLauncher>(), QStringLiteral("/nonexistent/norva-updates"), {});
        test::runTask(installer.removeOldInstallers());
    }
};

NORVA_TEST_GUILESS_MAIN(TestUpdateInstaller)
#include "tst_update_installer.moc"
