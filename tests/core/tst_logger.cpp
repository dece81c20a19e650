// The app logger and the log export: entry texts, the 1000-entry history,
// redaction on the way in, the routing of Qt's messages, and an exported
// file handed to a recording share facility.

#include "core/app_logger.h"
#include "core/log_export.h"
#include "core/redactor.h"
#include "core/startup_providers.h"
#include "fakes/recording_file_sharer.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <QThread>
#include <sys/stat.h>

using namespace norva;

// Exercises the logging path from a logged line to an exported file. Lines reach an AppLogger
// directly, through its service-line entry point or through Qt's message handler, are redacted and
// land in its history, which LogService turns into text, writes to a file and hands to a file
// sharer. The logger-only tests build their own logger on the stack or heap, while the export
// tests go through a provider container so that logger, redactor and service are wired together.
// Secrets have to be registered with the redactor before the lines that contain them are logged.
Q_LOGGING_CATEGORY(lcLoggerTest, "norva.test")

namespace {

// The date is fixed because the entry text shows the time of day alone. Local time keeps the
// expected hours independent of the machine's time zone.
QDateTime at(int h, int m, int s, int ms)
{
    return QDateTime(QDate(2026, 12, 17), QTime(h, m, s, ms), Qt::LocalTime);
}

// Member order matters: the sharer has to exist before the container's override captures it, and
// the temporary directory, declared first, is destroyed last, after the objects that write into
// it.
struct ExportFixture {
    ExportFixture()
        : sharer(std::make_shared<fakes::RecordingFileSharer>()),
          container(std::vector<Override>{
              appConfigProvider.overrideWithValue(builtInAppConfig()),
              fileSharerProvider.overrideWithValue(sharer),
          })
    {
        // This is a copy, so changing its directory below leaves the container's own service with
        // its default one, which theExportIsPrivate reads back later.
        service = container.read(logServiceProvider);
        // The path is captured by value, so the callback does not depend on the fixture's address.
        service.temporaryDirectory = [path = dir.path()] { return path; };
    }
    QTemporaryDir dir;
    std::shared_ptr<fakes::RecordingFileSharer> sharer;
    ProviderContainer container;
    LogService service;
};

} // namespace

// QTest runs the private slots as test cases, and a slot with the _data suffix fills the rows for
// the slot of the same name. Each test builds its own logger or fixture, so no history carries
// over between tests.
class TestLogger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows pin the format: the hour is not padded, minutes and seconds have two digits, and
    // milliseconds are plain, so 9:05:03.042 reads "9:05:03 42ms".
    void entryText_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("exception");  // "-" for none
        QTest::addColumn<QString>("stackTrace"); // "-" for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("info") << int(LogLevel::info) << at(9, 5, 3, 42) << "-"
                              << "-"
                              << "[info] | 9:05:03 42ms | state -> connected";
        QTest::newRow("midnight, zero ms") << int(LogLevel::debug) << at(0, 0, 0, 0) << "-"
                                           << "-"
                                           << "[debug] | 0:00:00 0ms | state -> connected";
        QTest::newRow("afternoon") << int(LogLevel::warning) << at(23, 59, 59, 999) << "-"
                                   << "-"
                                   << "[warning] | 23:59:59 999ms | state -> connected";
        QTest::newRow("exception") << int(LogLevel::error) << at(9, 5, 3, 42) << "boom"
                                   << "-"
                                   << "[error] | 9:05:03 42ms | state -> connected\nboom";
        QTest::newRow("stack trace") << int(LogLevel::critical) << at(9, 5, 3, 42) << "-"
                                     << "#0 main"
                                     << "[critical] | 9:05:03 42ms | state -> connected\nStackTrace: #0 main}";
        // Unlike "-", which becomes nullopt, the empty string arrives as a present but empty stack
        // trace. It must add no StackTrace line.
        QTest::newRow("empty stack trace") << int(LogLevel::verbose) << at(9, 5, 3, 42) << "-"
                                           << ""
                                           << "[verbose] | 9:05:03 42ms | state -> connected";
    }
    void entryText()
    {
        QFETCH(int, level);
        QFETCH(QDateTime, time);
        QFETCH(QString, exception);
        QFETCH(QString, stackTrace);
        QFETCH(QString, expected);
        // The injected clock returns the row's time, which makes the whole text predictable.
        AppLogger logger(std::make_shared<Redactor>(), [time] { return time; });
        logger.log(static_cast<LogLevel>(level), QStringLiteral("state -> connected"),
                   exception == "-" ? std::nullopt : std::optional<QString>(exception),
                   stackTrace == "-" ? std::nullopt : std::optional<QString>(stackTrace));
        QCOMPARE(logger.history().back().text(), expected);
    }

    void historyKeepsTheLast1000()
    {
        AppLogger logger(std::make_shared<Redactor>());
        for (int i = 1; i <= 1001; ++i)
            logger.info(QStringLiteral("line %1").arg(i));
        QCOMPARE(logger.history().size(), std::size_t(1000));
        QCOMPARE(logger.history().front().message, QStringLiteral("line 2"));
        QCOMPARE(logger.history().back().message, QStringLiteral("line 1001"));
        // The logger lives on the stack, so the shared pointer gets a deleter that does nothing; a
        // normal one would delete a local object. The other two members stay empty because
        // building the text needs just the logger.
        LogService service{std::shared_ptr<AppLogger>(&logger, [](AppLogger *) {}), {}, {}};
        QVERIFY(service.buildLogExport(std::nullopt).contains(QStringLiteral("\nentries: 1000\n")));
        logger.clear();
        QVERIFY(logger.history().empty());
    }

    // No caller can log a secret by forgetting to redact: the logger does it
    // to the message, the exception and the stack trace.
    void everythingIsRedactedOnTheWayIn()
    {
        auto redactor = std::make_shared<Redactor>();
        // Only the password is registered. The address, the host name and the long token have to
        // be recognised by their shape.
        redactor->setSecretValues({"hunter2-password"});
        AppLogger logger(redactor);
        logger.log(LogLevel::error, QStringLiteral("login hunter2-password from 10.1.1.1"),
                   QStringLiteral("at gw.example.net"), QStringLiteral("token abcdefghijklmnopqrstuvwxyz"));
        const QString text = logger.history().back().text();
        for (const char *leak : {"hunter2", "10.1.1.1", "gw.example.net", "abcdefghijklmnopqrstuvwxyz"})
            QVERIFY2(!text.contains(QLatin1String(leak)), leak);
        // Redacting an already redacted text changes nothing.
        logger.info(logger.history().back().message);
        // The front entry was redacted once and the back entry twice, so equal messages show that
        // redaction is idempotent.
        QCOMPARE(logger.history().back().message, logger.history().front().message);
    }

    // The filler and the space take up kMaxMessageLength - 4 characters, so exactly "s3cr" lies
    // before the limit. Cutting first and redacting afterwards would leave that fragment, which no
    // longer matches the registered secret.
    void longMessagesAreCutWithoutLeavingPartOfASecret()
    {
        auto redactor = std::make_shared<Redactor>();
        const QString secret = QStringLiteral("s3cr3t-value");
        redactor->setSecretValues({secret});
        AppLogger logger(redactor);
        // The secret straddles the cut.
        const QString message = QString(AppLogger::kMaxMessageLength - 5, QLatin1Char('x')) + QLatin1Char(' ') + secret
                                + QLatin1Char(' ') + QString(50000, QLatin1Char('y'));
        logger.info(message);
        const QString kept = logger.history().back().message;
        // The 40 extra characters leave room for the note that says how many characters were
        // dropped.
        QVERIFY(kept.size() <= AppLogger::kMaxMessageLength + 40);
        QVERIFY(!kept.contains(QStringLiteral("s3cr")));
        QVERIFY(kept.contains(QStringLiteral("more characters]")));
    }

    void serviceLinesKeepTheirLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("title");
        QTest::newRow("debug") << int(LogLevel::debug) << "debug";
        QTest::newRow("info") << int(LogLevel::info) << "info";
        QTest::newRow("warning") << int(LogLevel::warning) << "warning";
        QTest::newRow("error") << int(LogLevel::error) << "error";
    }
    void serviceLinesKeepTheirLevel()
    {
        QFETCH(int, level);
        QFETCH(QString, title);
        AppLogger logger(std::make_shared<Redactor>());
        // The address checks that this entry point redacts too, not just log().
        logger.logServiceLine(static_cast<LogLevel>(level), QStringLiteral("dial 1.2.3.4 failed"));
        const LogEntry &entry = logger.history().back();
        QCOMPARE(entry.title(), title);
        QVERIFY(!entry.stackTrace);
        QVERIFY(!entry.message.contains(QStringLiteral("1.2.3.4")));
    }

    void qtMessagesGoToTheLogger()
    {
        auto logger = std::make_shared<AppLogger>(std::make_shared<Redactor>());
        {
            // The router lives in an inner block so that it is gone before the checks below, while
            // the logger outlives it.
            LogMessageRouter router;
            // Logged before a logger is attached, this line must be held and delivered on attach,
            // ahead of the later ones.
            qCWarning(lcLoggerTest).noquote() << "before attach 10.2.2.2";
            router.attach(logger);
            qCInfo(lcLoggerTest).noquote() << "relay fetch failed: api.example.com";
            // Qt's message handler runs on the thread that logs, so this covers a message from
            // outside the test's thread.
            QThread *thread = QThread::create([] { qCCritical(lcLoggerTest).noquote() << "from a worker"; });
            thread->start();
            thread->wait();
            delete thread;
            // Waiting for the thread does not guarantee that its line is already in the history.
            // This retries while processing events, so delivery through the event loop also
            // passes.
            QTRY_COMPARE(logger->history().size(), std::size_t(3));
        }
        const auto &h = logger->history();
        QCOMPARE(h[0].title(), QStringLiteral("warning"));
        // The message is prefixed with its category name, and the address has become a marker that
        // opens with "ip" and an angle bracket.
        QVERIFY(h[0].message.startsWith(QStringLiteral("norva.test: before attach ip\u27E8")));
        QCOMPARE(h[1].title(), QStringLiteral("info"));
        QVERIFY(!h[1].message.contains(QStringLiteral("api.example.com")));
        // Qt's critical level maps to the logger's error level, not to its critical one.
        QCOMPARE(h[2].title(), QStringLiteral("error"));
        QCOMPARE(h[2].message, QStringLiteral("norva.test: from a worker"));
    }

    void exportOfAnEmptyHistory()
    {
        ExportFixture f;
        // A missing version prints as "unknown", and the text ends right after the 40-dash rule
        // and its newline.
        QCOMPARE(f.service.buildLogExport(std::nullopt),
                 QStringLiteral("Norva Zorudir logs\nversion: unknown\nentries: 0\n") + QString(40, QLatin1Char('-'))
                     + QLatin1Char('\n'));
    }

    // The exported file holds the header and every entry, and none of the
    // secrets, addresses or tokens of the lines that went in.
    void exportedFileIsRedactedAndShared()
    {
        ExportFixture f;
        // This is the redactor the container's logger uses, so secrets registered here apply even
        // though the fixture has already created the service.
        auto redactor = f.container.read(redactorProvider);
        redactor->setSecretValues({"Sup3rSecretPass", "vless-uuid-0001"});
        auto logger = f.container.read(appLoggerProvider);
        QCOMPARE(f.service.logger, logger);
        const QStringList lines = {
            "connect to 203.0.113.7:443 with Sup3rSecretPass",
            "uuid vless-uuid-0001 via [2001:db8::7]",
            "GET https://api.norva.example/v1 key=QWxhZGRpbjpvcGVuIHNlc2FtZQ",
            "profile 123e4567-e89b-12d3-a456-426614174000",
        };
        for (const QString &line : lines)
            logger->warning(line);
        logger->logServiceLine(LogLevel::error, QStringLiteral("tls handshake with gw3.example.org failed"));

        // The file name carries a millisecond timestamp, so the clock is read on both sides of the
        // export to bound it.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(test::runTask(f.service.exportAndShareLogs(QStringLiteral("1.4.0"), QRect(1, 2, 3, 4))));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        QCOMPARE(f.sharer->shared.size(), 1);
        const auto &shared = f.sharer->shared.first();
        QCOMPARE(shared.subject, QStringLiteral("Norva Zorudir logs"));
        QCOMPARE(shared.origin, std::optional<QRect>(QRect(1, 2, 3, 4)));
        // The directory's length is cut off but the slash stays, which is why the prefix below
        // starts with one.
        const QString name = shared.path.mid(f.dir.path().size());
        QVERIFY2(name.startsWith(QStringLiteral("/norva_logs_")) && name.endsWith(QStringLiteral(".txt")),
                 qPrintable(name));
        // The prefix "/norva_logs_" is 12 characters and ".txt" is 4, hence 16. A 29-character
        // name leaves 13 digits. Text that is not a number converts to 0 and fails the lower
        // bound.
        const qint64 stamp = name.mid(12, name.size() - 16).toLongLong();
        QVERIFY(stamp >= before && stamp <= after);

        const QString text = QString::fromUtf8(shared.contents);
        const QStringList exported = text.split(QLatin1Char('\n'));
        QCOMPARE(exported.mid(0, 4),
                 (QStringList{"Norva Zorudir logs", "version: 1.4.0", "entries: 5", QString(40, '-')}));
        // Four header lines, five entries on one line each, and the empty string that split yields
        // after the final newline. The entries take indexes 4 to 8, so index 8 is the service
        // line.
        QCOMPARE(exported.size(), 4 + 5 + 1);
        QVERIFY(exported[8].startsWith(QStringLiteral("[error] | ")));
        for (const char *leak : {"203.0.113.7", "Sup3rSecretPass", "vless-uuid-0001", "2001:db8::7",
                                 "api.norva.example", "QWxhZGRpbjpvcGVuIHNlc2FtZQ", "123e4567", "gw3.example.org"})
            QVERIFY2(!text.contains(QLatin1String(leak)), leak);

        f.service.clearLogs();
        QVERIFY(logger->history().empty());
    }

    // The export is the user's alone: a new 0600 file, whatever the umask,
    // in a 0700 folder of the per-user cache, never the shared temporary folder.
    void theExportIsPrivate()
    {
        ExportFixture f;
        QTemporaryDir cache;
        const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
        // The variable has to be set before the export asks for its directory, so that the
        // per-user cache resolves to this test's folder.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        // With a umask of 0 nothing is masked off, so the strict modes checked below must come
        // from the export itself.
        const mode_t previous = ::umask(0);
        // Puts back the container's default directory function in place of the fixture's
        // replacement, since the default location is what is tested here.
        f.service.temporaryDirectory = f.container.read(logServiceProvider).temporaryDirectory;
        // The result is kept and checked later: a failing QVERIFY returns at once and would skip
        // restoring the umask and the environment.
        const bool exported = test::runTask(f.service.exportAndShareLogs(std::nullopt, std::nullopt));
        ::umask(previous);
        qputenv("XDG_CACHE_HOME", previousCache);
        QVERIFY(exported);
        QCOMPARE(f.sharer->shared.size(), 1);
        const QFileInfo file(f.sharer->shared.first().path);
        QVERIFY2(file.absolutePath().startsWith(cache.path() + u'/'), qPrintable(file.absolutePath()));
        QVERIFY(!file.absolutePath().startsWith(QDir::tempPath() + QStringLiteral("/norva")));
        QCOMPARE(file.dir().dirName(), QStringLiteral("log-export"));
        // Qt also reports permissions for the current user, in the 0x0700 bits. The mask drops
        // them and keeps owner, group and other, so 0600 compares as 0x6000 and 0700 as 0x7000.
        const QFileDevice::Permissions ownerGroupOther(0x7077);
        QCOMPARE(file.permissions() & ownerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFileInfo(file.absolutePath()).permissions() & ownerGroupOther,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void failuresReachTheCaller()
    {
        ExportFixture f;
        f.sharer->fail = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 test::runTask(f.service.exportAndShareLogs(std::nullopt, std::nullopt)));
        // Sharing works again, so the next exception can come only from writing into a folder that
        // does not exist.
        f.sharer->fail = false;
        f.service.temporaryDirectory = [path = f.dir.filePath(QStringLiteral("missing/folder"))] { return path; };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 test::runTask(f.service.exportAndShareLogs(std::nullopt, std::nullopt)));
        // Neither attempt was recorded: the first failed in the sharer, the second before reaching
        // it.
        QVERIFY(f.sharer->shared.isEmpty());
        // The platform's own facility refuses a file that is not there
        // before it opens anything.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(platform::systemFileSharer()->shareFile(
                                                         f.dir.filePath(QStringLiteral("none.txt")),
                                                         QString::fromLatin1(kLogShareSubject), std::nullopt)));
    }
};

// The test class is declared in a source file, so its generated meta-object code has to be
// included below.
NORVA_TEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
