// Starts the real client headless: it shows its window, keeps running when
// the window is closed, and ends with exit code 0 when asked to quit. A
// start-up step that fails ends it with a non-zero code and the cause.

#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSmoke : public QObject {
    Q_OBJECT

    static QProcessEnvironment environmentFor(const QTemporaryDir &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("NORVA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
        return env;
    }

private Q_SLOTS:
    void startsShowsItsWindowAndQuitsCleanly()
    {
        QTemporaryDir home;
        QProcess client;
        client.setProcessEnvironment(environmentFor(home));
        client.start(QStringLiteral(NORVA_CLIENT_BINARY), {});
        QVERIFY(client.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += client.readAllStandardOutput()).contains("first-frame 430x860"), 20000);

        client.terminate(); // the session asks it to end
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);

        // The first start made and kept the installation's device id.
        QFile settings(home.filePath(QStringLiteral("data/Norva/Norva Zorudir/settings.json")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("device_id_fallback_uuid"));
    }

    void failedStartUpEndsWithNonZeroCodeAndTheCause()
    {
        QTemporaryDir home;
        // A folder where the settings file belongs: the settings cannot load.
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("data/Norva/Norva Zorudir/settings.json"))));
        QProcess client;
        client.setProcessEnvironment(environmentFor(home));
        client.start(QStringLiteral(NORVA_CLIENT_BINARY), {});
        QVERIFY(client.waitForFinished(20000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 1);
        QVERIFY(client.readAllStandardError().contains("start-up failed: cannot read settings file"));
    }
};

NORVA_TEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
