// The settings screen's rules without a view: the remaining time's text, the
// core version label, the option rows' "only a real change counts", the
// support handle, and the key copy.

#include "backend/access_key_store.h"
#include "core/app_logger.h"
#include "core/l10n/l10n.h"
#include "core/log_export.h"
#include "core/redactor.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "engine/simulated_vpn_engine.h"
#include "engine/vpn_engine_provider.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "fakes/recording_file_sharer.h"
#include "settings/settings_screen.h"
#include "settings/vpn_settings.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace norva;
using namespace std::chrono_literals;

// Makes the optional string usable as a test table column, which QFETCH reads back by type. The
// macro specialises a Qt template, so it stands at global scope and ahead of its first use.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A simulated engine whose version answer the test sets; the rest of its behaviour is inherited.
class VersionEngine : public SimulatedVpnEngine {
public:
    QString version;
    bool fail = false;
    QCoro::Task<QString> coreVersion() override
    {
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // reaches whoever awaits it, not the plain caller.
        if (fail)
            throw std::runtime_error("service unreachable");
        co_return QString(version);
    }
};

} // namespace

class TestSettingsLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts count a year as 365 days and a month as 30. 400 days is 365 + 30 + 5, and
    // the last 5 are left out because two units are already shown.
    void timeLeft_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("hours");
        QTest::addColumn<QString>("text");
        QTest::newRow("400 days: the 5 further days dropped") << "en" << qint64(400 * 24) << "1 year 1 month left";
        QTest::newRow("45 days") << "en" << qint64(45 * 24) << "1 month 15 days left";
        QTest::newRow("30 days") << "en" << qint64(30 * 24) << "1 month left";
        QTest::newRow("one day") << "en" << qint64(24) << "1 day left";
        QTest::newRow("365 days") << "en" << qint64(365 * 24) << "1 year left";
        // 731 is 2 × 365 + 1: with no whole month in between, the days follow the years directly.
        QTest::newRow("two years and a day") << "en" << qint64(731 * 24) << "2 years 1 day left";
        QTest::newRow("10 hours") << "en" << qint64(10) << "0 days left";
        QTest::newRow("nothing") << "en" << qint64(0) << "0 days left";
        // A time already past reads the same as none left, not as a negative count.
        QTest::newRow("negative") << "en" << qint64(-50) << "0 days left";
        QTest::newRow("ru: 1 year 1 month") << "ru" << qint64(400 * 24) << "Осталось: 1 год 1 месяц";
        // 65 days is 2 × 30 + 5, which needs two Russian plural forms in one text: "few" for 2 and
        // "many" for 5.
        QTest::newRow("ru: few") << "ru" << qint64(65 * 24) << "Осталось: 2 месяца 5 дней";
        // 5 × 365 + 11 × 30 days. 11 takes the "many" form although it ends in 1, unlike the 21 in
        // the next row.
        QTest::newRow("ru: many") << "ru" << qint64((5 * 365 + 11 * 30) * 24) << "Осталось: 5 лет 11 месяцев";
        QTest::newRow("ru: 21 days") << "ru" << qint64(21 * 24) << "Осталось: 21 день";
        QTest::newRow("ru: under a day") << "ru" << qint64(3) << "Осталось: 0 дней";
        QTest::newRow("de") << "de" << qint64(45 * 24) << "Noch 1 Monat 15 Tage";
    }
    void timeLeft()
    {
        QFETCH(QString, language);
        QFETCH(qint64, hours);
        QFETCH(QString, text);
        const AppL10n &texts = lookupAppL10n(LocaleId{language, {}, {}});
        QCOMPARE(formatTimeLeft(texts, std::chrono::hours(hours)), text);
    }

    // The core's own version is required and the sing-box version is an optional addition in
    // brackets. Without the former there is no label at all.
    void coreVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("label");
        QTest::newRow("core and sing-box")
            << "duvarorode/0.1.0 sing-box/1.13.8" << std::optional<QString>("duvarorode v0.1.0 (1.13.8)");
        QTest::newRow("in another order")
            << "sing-box/1.13.8 duvarorode/0.2.0-rc1" << std::optional<QString>("duvarorode v0.2.0-rc1 (1.13.8)");
        QTest::newRow("core alone") << "duvarorode/0.1.0" << std::optional<QString>("duvarorode v0.1.0");
        // The empty label is still written as a typed optional, since a table value must have
        // exactly its column's type.
        QTest::newRow("sing-box alone") << "sing-box/1.13.8" << std::optional<QString>();
        QTest::newRow("case matters") << "Duvarorode/0.1.0" << std::optional<QString>();
        // An empty version counts as a missing one, so the sing-box version alone does not rescue
        // the label.
        QTest::newRow("nothing after the slash") << "duvarorode/ sing-box/1.0" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
    }
    void coreVersion()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, label);
        QCOMPARE(formatCoreVersion(text), label);
    }

    // An engine that reports nothing and an engine that throws must both end as "no label"; the
    // error must not come out of the provider.
    void coreVersionLabelFromTheEngine_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<std::optional<QString>>("label");
        QTest::newRow("told") << "duvarorode/0.1.0 sing-box/1.13.8" << false
                              << std::optional<QString>("duvarorode v0.1.0 (1.13.8)");
        QTest::newRow("unknown") << "" << false << std::optional<QString>();
        QTest::newRow("service unreachable") << "" << true << std::optional<QString>();
    }
    void coreVersionLabelFromTheEngine()
    {
        QFETCH(QString, version);
        QFETCH(bool, fail);
        QFETCH(std::optional<QString>, label);
        auto engine = std::make_shared<VersionEngine>();
        engine->version = version;
        engine->fail = fail;
        ProviderContainer container({vpnEngineProvider.overrideWithValue(engine)});
        QCOMPARE(test::runTask(awaitFuture(container, coreVersionLabelProvider)), label);
    }

    // Starts from an empty store, so the current values are the defaults, google and mixed. The
    // return value tells the caller whether anything changed.
    void optionPicksStoreOnlyARealChange()
    {
        auto store = fakes::memorySettings();
        VpnSettingsNotifier settings(store);
        QSignalSpy changes(&settings, &VpnSettingsNotifier::settingsChanged);
        QVERIFY(!applyDnsPick(settings, std::nullopt));      // closed without a pick
        QVERIFY(!applyDnsPick(settings, DnsOption::google)); // the current one
        QVERIFY(!applyNetworkStackPick(settings, std::nullopt));
        QVERIFY(!applyNetworkStackPick(settings, NetworkStack::mixed));
        QCOMPARE(changes.size(), 0);
        // The key must be absent altogether: picking the current value may not even write the
        // defaults.
        QVERIFY(!store->getString(QLatin1String(kVpnSettingsKey)));

        QVERIFY(applyDnsPick(settings, DnsOption::adguard));
        QVERIFY(applyNetworkStackPick(settings, NetworkStack::gvisor));
        QCOMPARE(changes.size(), 2);
        QCOMPARE(settings.settings().dns, DnsOption::adguard);
        // The signal and the new state are checked before this, the stored text after it, so the
        // save may land in a later pass of the event loop.
        test::flushEvents();
        QCOMPARE(*store->getString(QLatin1String(kVpnSettingsKey)),
                 QStringLiteral("{\"dns\":\"adguard\",\"networkStack\":\"gvisor\",\"memoryLimit\":false}"));
    }

    void supportHandle_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("handle");
        QTest::newRow("short link") << "https://t.me/norva_help"
                                    << "@norva_help";
        QTest::newRow("short link with start") << "https://t.me/norva_help?start=x"
                                               << "@norva_help";
        QTest::newRow("short link without scheme") << "t.me/norva_help"
                                                   << "@norva_help";
        QTest::newRow("app link") << "tg://resolve?domain=norva_help"
                                  << "@norva_help";
        QTest::newRow("bare name") << "norva_help"
                                   << "@norva_help";
        // Spaces around the name are trimmed, and an "@" already there is not doubled.
        QTest::newRow("name with @") << " @norva_help "
                                     << "@norva_help";
        QTest::newRow("empty") << ""
                               << "@";
    }
    void supportHandle()
    {
        QFETCH(QString, link);
        QFETCH(QString, handle);
        // The qualifier is needed: inside the class the plain name finds this slot, which hides
        // the free function and takes no arguments.
        QCOMPARE(norva::supportHandle(link), handle);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a source file, not in
// a header.
NORVA_TEST_MAIN(TestSettingsLogic)
#include "tst_settings_logic.moc"
