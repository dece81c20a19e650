// Built-in configuration, the client environment, the device id and the
// test-run flag.

#include "core/app_config.h"
#include "core/client_environment.h"
#include "core/device_id.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "fakes/memory_preferences.h"
#include "platform/device_info.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTest>

using namespace norva;

using fakes::MemoryPreferences;

// Checks values settled at start-up: the test-run flag, the version text, the built-in
// configuration, the device id and the client environment that joins several of them. The two
// conversions run from data tables, one row at a time. The device id and environment cases each
// build a SettingsStore over their own MemoryPreferences, so no stored id passes from one slot to
// another. The last case reads the real machine and therefore checks presence, not content.
class TestEnvironment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void testRunFlag_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        // Only the exact lower-case text counts: another case, a "1" or a leading space leaves the
        // flag off.
        QTest::newRow("true") << true << QByteArray("true") << true;
        QTest::newRow("TRUE") << true << QByteArray("TRUE") << false;
        QTest::newRow("1") << true << QByteArray("1") << false;
        QTest::newRow("empty") << true << QByteArray() << false;
        QTest::newRow("padded") << true << QByteArray(" true") << false;
        // Differs from the "empty" row in its input: std::nullopt here, an optional holding an
        // empty array there.
        QTest::newRow("absent") << false << QByteArray() << false;
    }
    void testRunFlag()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        QCOMPARE(testRunFlagFrom(set ? std::optional<QByteArray>(value) : std::nullopt), expected);
    }

    void osVersionText_data()
    {
        QTest::addColumn<QString>("displayVersion");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with display version") << QStringLiteral("23H2") << QStringLiteral("Windows 23H2 (build 22631)");
        // An empty display version leaves its place blank, so two spaces stand before the bracket.
        QTest::newRow("without") << QString() << QStringLiteral("Windows  (build 22631)");
    }
    void osVersionText()
    {
        QFETCH(QString, displayVersion);
        QFETCH(QString, expected);
        platform::DeviceInfo info{QStringLiteral("Windows"), QStringLiteral("PC"), displayVersion,
                                  QStringLiteral("22631")};
        // The slot hides the function of the same name, so the call needs the namespace.
        QCOMPARE(norva::osVersionText(info), expected);
    }

    void builtInConfigUsesBuildSettings()
    {
        const AppConfig config = builtInAppConfig();
        QCOMPARE(appEnvironmentText(config.env), QStringLiteral("AppEnvironment.prod"));
        QVERIFY(config.apiBaseUrl.startsWith(QStringLiteral("https://")));
        QVERIFY(config.apiBaseUrl.endsWith(QStringLiteral("/api/v1/")));
        QVERIFY(config.ipCheckUrl.startsWith(QStringLiteral("https://")));
        QVERIFY(!config.reservedFlag);
        // The loop below would pass on an empty list, so the list must first be shown to have
        // entries.
        QVERIFY(!config.certificatePins.isEmpty());
        for (const QString &pin : config.certificatePins)
            QCOMPARE(pin.size(), 44);
    }

    void deviceIdIsMadeOnceAndKeptUnchanged()
    {
        SettingsStore store(std::make_shared<MemoryPreferences>(), OrderedJson::object());
        const QString id = test::runTask(getOrCreateDeviceId(store));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{16,}-\\d+$")).match(id).hasMatch());
        // The returned id must also be the stored one, because the second call answers from the
        // store.
        QCOMPARE(store.getString(QStringLiteral("device_id_fallback_uuid")), id);
        QCOMPARE(test::runTask(getOrCreateDeviceId(store)), id);

        // A stored empty text counts as an id: it is handed back, not replaced by a new one.
        store.setString(QStringLiteral("device_id_fallback_uuid"), QString());
        QCOMPARE(test::runTask(getOrCreateDeviceId(store)), QString()); // even an empty one
    }

    void deviceIdWriteFailureFailsStartUp()
    {
        auto backend = std::make_shared<MemoryPreferences>();
        backend->failSaves = true;
        SettingsStore store(backend, OrderedJson::object());
        // Has to precede the call that logs. QTest also fails the case if the warning does not
        // come, so its text is checked too.
        QTest::ignoreMessage(QtWarningMsg, "settings write failed: disk full");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(getOrCreateDeviceId(store)));
    }

    void clientEnvironmentCombinesItsSources()
    {
        SettingsStore store(std::make_shared<MemoryPreferences>(), OrderedJson::object());
        // Storing an id first makes deviceId predictable; otherwise a new one would be made.
        store.setString(QStringLiteral("device_id_fallback_uuid"), QStringLiteral("123-4"));
        platform::DeviceInfo info{QStringLiteral("Windows"), QStringLiteral("DESK-1"), QStringLiteral("24H2"),
                                  QStringLiteral("26100")};
        const ClientEnvironment env = test::runTask(loadClientEnvironment(store, info));
        QCOMPARE(env.deviceId, QStringLiteral("123-4"));
        QCOMPARE(env.deviceName, QStringLiteral("DESK-1"));
        QCOMPARE(env.osVersion, QStringLiteral("Windows 24H2 (build 26100)"));
        QCOMPARE(env.appVersion, packageVersion());
        QCOMPARE(env.platform, QStringLiteral("windows"));
        QVERIFY(!env.isTv);
    }

    void realDeviceInfoIsFilled()
    {
        // The values differ between machines, so the case asks only that they are filled. The
        // display version is left out, as osVersionText accepts an empty one.
        const platform::DeviceInfo &info = platform::deviceInfo();
        QVERIFY(!info.systemName.isEmpty());
        QVERIFY(!info.computerName.isEmpty());
        QVERIFY(!info.buildNumber.isEmpty());
    }
};

NORVA_TEST_GUILESS_MAIN(TestEnvironment)
#include "tst_environment.moc"
