// Split-tunnel settings: loading what is stored, the exact text each
// operation stores, which operations write at all, and the settings file.

#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "split_tunnel/rule_set_manager.h"
#include "split_tunnel/split_tunnel_settings.h"
#include "split_tunnel/split_tunnel_view.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;

// QTest columns hold only types known to Qt's meta-type system, and load_data() and load() pass
// whole SplitTunnelSettings values through one. The macro has to stay at global scope with the
// qualified name; inside the unnamed namespace below it would not compile.
Q_DECLARE_METATYPE(norva::SplitTunnelSettings)

namespace {

// All split-tunnel settings live under this one key as a single text, so each write replaces the
// whole text. The expected warning in aFailedWriteIsLoggedAndTheValueStays() spells the key out
// again and has to follow a change here.
const QString kKey = QStringLiteral("split_tunnel");
// What the default settings look like once written. Tests compare stored text character by
// character, so member order and the lack of spaces matter. Rows derive their expectations by
// replacing a part of it: "true" occurs just once, so swapping it touches nothing but "enabled".
const QString kDefaultText = QStringLiteral(
    "{\"enabled\":true,\"mode\":\"bypassVpn\",\"domains\":[],\"apps\":[],\"ruleSets\":[\"ru\"]}");

// A store over a settings file in `dir`, holding `stored` under the key
// (nothing for a null text; `raw` puts a non-text JSON value there instead).
std::shared_ptr<SettingsStore> storeIn(const QTemporaryDir &dir, const QString &stored,
                                       const OrderedJson &raw = nullptr)
{
    // `raw` wins over `stored` when both are given. The check is for a null text, not an empty
    // one: an empty text would be stored as an empty string, while a null one leaves the key
    // absent.
    OrderedJson values = OrderedJson::object();
    if (!raw.is_null())
        values[kKey.toStdString()] = raw;
    else if (!stored.isNull())
        values[kKey.toStdString()] = stored.toStdString();
    // The values go straight into the store, so a test can start from any content without a file
    // existing first. The path lies inside `dir`, which deletes its folder when destroyed, so
    // callers declare the directory before the store.
    return std::make_shared<SettingsStore>(
        std::make_shared<JsonFilePreferences>(dir.filePath(QStringLiteral("settings.json"))), values);
}

// Takes all five values so that a row states its expectation in full and leans on no default.
// Passing {} for ruleSets matters: default settings contain "ru", and this clears it.
SplitTunnelSettings make(bool enabled, SplitMode mode, QStringList domains, QList<SplitApp> apps, QStringList ruleSets)
{
    SplitTunnelSettings s;
    s.enabled = enabled;
    s.mode = mode;
    s.domains = std::move(domains);
    s.apps = std::move(apps);
    s.ruleSets = std::move(ruleSets);
    return s;
}

// The first two apps share a package id and differ only in name, which shows that both parts
// decide whether an app is already present. The game carries icon bytes so that the "add apps" row
// can show that no icon reaches the stored text.
const SplitApp kBrowser{QStringLiteral("Browser"), QStringLiteral("browser.exe"), {}};
const SplitApp kBrowserRenamed{QStringLiteral("Web"), QStringLiteral("browser.exe"), {}};
const SplitApp kGame{QStringLiteral("Game"), QStringLiteral("game.exe"), QByteArray("png")};

} // namespace

// QtTest runs each slot ending in _data first and then calls the slot of the same name once per
// row. Every row builds its own temporary directory, store and notifier, so nothing carries over
// and rows can be added or reordered freely. load() and operations() drive the notifier directly;
// the viewActions tests go through a ProviderContainer and the view, with the store overridden so
// the test can inspect what was written.
class TestSplitTunnelSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void load_data()
    {
        QTest::addColumn<QString>("stored");
        // How many warnings starting with "stored split-tunnel" the load has to log; load()
        // announces that many before it builds the notifier.
        QTest::addColumn<int>("warnings");
        QTest::addColumn<SplitTunnelSettings>("expected");
        // Text that is not a JSON object gives these defaults, with "ru" and enabled. An object
        // that merely lacks members does not: each missing member reads as off or empty, as the
        // "empty object" row shows.
        const SplitTunnelSettings defaults;
        QTest::newRow("nothing stored") << QString() << 0 << defaults;
        QTest::newRow("not JSON") << "{\"enabled\":" << 0 << defaults;
        QTest::newRow("a JSON list") << "[true]" << 0 << defaults;
        QTest::newRow("empty object: off, no rule-set") << "{}" << 0 << make(false, SplitMode::bypassVpn, {}, {}, {});
        QTest::newRow("nulls") << "{\"enabled\":null,\"mode\":null,\"domains\":null,\"apps\":null,\"ruleSets\":null}"
                               << 0 << make(false, SplitMode::bypassVpn, {}, {}, {});
        // The unknown member "other" and the app's "icon" must not disturb the load of the rest.
        QTest::newRow("everything")
            << "{\"enabled\":true,\"mode\":\"throughVpn\",\"domains\":[\"a.example\",\"1.2.3.4\"],"
               "\"apps\":[{\"packageId\":\"browser.exe\",\"name\":\"Browser\",\"icon\":\"x\"}],"
               "\"ruleSets\":[\"ru\",\"ua\"],\"other\":1}"
            << 0 << make(true, SplitMode::throughVpn, {"a.example", "1.2.3.4"}, {kBrowser}, {"ru", "ua"});
        QTest::newRow("unknown mode") << "{\"enabled\":true,\"mode\":\"include\"}" << 0
                                      << make(true, SplitMode::bypassVpn, {}, {}, {});
        // The first occurrence keeps its place: ru, ua, ru becomes ru, ua. Domains are not
        // collapsed in this way; the start text in operations_data() keeps its repeated a.example.
        QTest::newRow("repeated codes collapse")
            << "{\"ruleSets\":[\"ru\",\"ua\",\"ru\"]}" << 0 << make(false, SplitMode::bypassVpn, {}, {}, {"ru", "ua"});
        // An app without an id or name is kept with empty strings rather than dropped, so the list
        // still has two entries.
        QTest::newRow("app members missing or null")
            << "{\"apps\":[{\"name\":\"Game\"},{\"packageId\":null}]}" << 0
            << make(false, SplitMode::bypassVpn, {}, {{"Game", "", {}}, {"", "", {}}}, {});
        // A bad list element is dropped and its neighbours stay: 5 goes and "a.example" remains,
        // "x" goes and the game.exe app remains with an empty name. A bad single value falls back,
        // so "yes" reads as off and mode 1 as bypassVpn.
        QTest::newRow("hand-edited types lose only the bad member")
            << "{\"enabled\":\"yes\",\"mode\":1,\"domains\":[\"a.example\",5],\"apps\":[\"x\","
               "{\"packageId\":\"game.exe\",\"name\":7}],\"ruleSets\":{\"ru\":true}}"
            << 5 << make(false, SplitMode::bypassVpn, {"a.example"}, {{"", "game.exe", {}}}, {});
    }
    void load()
    {
        QFETCH(QString, stored);
        QFETCH(int, warnings);
        QFETCH(SplitTunnelSettings, expected);
        QTemporaryDir dir;
        // Messages have to be announced before the code that logs them runs, and an announced
        // message that never arrives fails the test.
        for (int i = 0; i < warnings; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^stored split-tunnel"));
        SplitTunnelNotifier notifier(storeIn(dir, stored));
        QCOMPARE(notifier.settings(), expected);
        QCOMPARE(notifier.settings().apps.size(), expected.apps.size());
    }

    void aStoredValueThatIsNoTextLoadsTheDefaults()
    {
        QTemporaryDir dir;
        // Here the value itself is a JSON array, unlike the "a JSON list" row, where it is a text
        // that contains one. The null text lets `raw` take effect.
        SplitTunnelNotifier notifier(storeIn(dir, QString(), OrderedJson::array({1, 2})));
        QCOMPARE(notifier.settings(), SplitTunnelSettings());
    }

    void operations_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected"); // the stored text afterwards; null: nothing written
        // a.example appears twice on purpose: removing it must take out both, and every other
        // operation must leave the repetition alone. Only "ua" is listed, so "ru" can be both
        // added and found absent.
        const QString start = QStringLiteral(
            "{\"enabled\":true,\"mode\":\"bypassVpn\",\"domains\":[\"a.example\",\"b.example\",\"a.example\"],"
            "\"apps\":[{\"packageId\":\"browser.exe\",\"name\":\"Browser\"}],\"ruleSets\":[\"ua\"]}");
        // Replaces every occurrence in a copy of the start text, so the pattern has to be unique.
        // That is why the add rows match "a.example"] with the bracket: only the last entry of the
        // list ends that way.
        auto with = [&](const QString &from, const QString &to) { return QString(start).replace(from, to); };

        QTest::newRow("defaults, disable") << QString() << "disable" << QString(kDefaultText).replace("true", "false");
        // Nothing was stored before, so this write makes the implicit defaults explicit: the full
        // default text appears although no value changed.
        QTest::newRow("same mode again still writes") << QString() << "mode bypass" << kDefaultText;
        QTest::newRow("mode through") << start << "mode through" << with("bypassVpn", "throughVpn");
        // The text after "add " is " C.example" plus a tab; both ends are trimmed and the capital
        // letter is kept.
        QTest::newRow("add domain, trimmed")
            << start << "add  C.example\t" << with("\"a.example\"]", "\"a.example\",\"C.example\"]");
        QTest::newRow("add domain differing in case only")
            << start << "add A.example" << with("\"a.example\"]", "\"a.example\",\"A.example\"]");
        QTest::newRow("add an IPv6 range")
            << start << "add 2001:db8::/32" << with("\"a.example\"]", "\"a.example\",\"2001:db8::/32\"]");
        QTest::newRow("add a present domain: no write") << start << "add b.example" << QString();
        QTest::newRow("add with a space inside: no write") << start << "add c example.com" << QString();
        QTest::newRow("add a URL: no write") << start << "add https://c.example" << QString();
        QTest::newRow("remove a repeated domain removes both")
            << start << "remove a.example" << with("\"a.example\",\"b.example\",\"a.example\"", "\"b.example\"");
        // The text comes out identical, yet a write is still expected and settingsChanged must
        // fire once. Removing an absent rule-set code, in the last row, does neither.
        QTest::newRow("remove an absent domain still writes") << start << "remove z.example" << start;
        // Four apps go in: Browser is already present, Web has the same id but a new name, and
        // Game comes twice. Two are appended, making three in all.
        QTest::newRow("add apps: same id, other name kept; repeats in the call once")
            << start << "add apps"
            << with("\"name\":\"Browser\"}]", "\"name\":\"Browser\"},{\"packageId\":\"browser.exe\",\"name\":\"Web\"},"
                                              "{\"packageId\":\"game.exe\",\"name\":\"Game\"}]");
        QTest::newRow("add present apps only still writes") << start << "add browser" << start;
        QTest::newRow("remove app") << start << "remove browser"
                                    << with("{\"packageId\":\"browser.exe\",\"name\":\"Browser\"}", "");
        QTest::newRow("add Russian rule-set") << start << "add ru" << with("[\"ua\"]", "[\"ua\",\"ru\"]");
        QTest::newRow("add Russian rule-set when present: no write") << QString() << "add ru" << QString();
        QTest::newRow("remove rule-set code") << start << "remove ua" << with("[\"ua\"]", "[]");
        QTest::newRow("remove an absent code: no write") << start << "remove ru" << QString();
    }
    void operations()
    {
        QFETCH(QString, stored);
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        auto store = storeIn(dir, stored);
        SplitTunnelNotifier notifier(store);
        // A copy taken before the operation, so the no-write rows can show that the published
        // settings stayed the same too.
        const SplitTunnelSettings before = notifier.settings();
        QSignalSpy changed(&notifier, &SplitTunnelNotifier::settingsChanged);

        // The fixed names have to be tested before the "add " and "remove " prefixes, which they
        // also match; otherwise "add apps" would be tried as a domain called "apps".
        if (operation == "disable")
            notifier.setSplitEnabled(false);
        else if (operation == "mode bypass")
            notifier.setSplitMode(SplitMode::bypassVpn);
        else if (operation == "mode through")
            notifier.setSplitMode(SplitMode::throughVpn);
        else if (operation == "add apps")
            notifier.addSplitApps({kBrowser, kBrowserRenamed, kGame, kGame});
        else if (operation == "add browser")
            notifier.addSplitApps({kBrowser});
        else if (operation == "remove browser")
            notifier.removeSplitApp(kBrowser);
        else if (operation == "add ru")
            notifier.addRussianRuleSet();
        else if (operation == "remove ua")
            notifier.removeRuleSetCode("ua");
        else if (operation == "remove ru")
            notifier.removeRuleSetCode("ru");
        else if (operation.startsWith("add "))
            notifier.addSplitDomain(operation.mid(4));
        else if (operation.startsWith("remove "))
            notifier.removeSplitDomain(operation.mid(7));
        else
            QFAIL("unknown operation");

        // Null means no write is expected, so the stored value must still be what it was,
        // including absent when the row started with nothing.
        if (expected.isNull()) {
            QCOMPARE(changed.size(), 0);
            QCOMPARE(notifier.settings(), before);
            QCOMPARE(store->getString(kKey), stored.isNull() ? std::nullopt : std::optional<QString>(stored));
        } else {
            QCOMPARE(changed.size(), 1);
            QCOMPARE(store->getString(kKey).value_or("<none>"), expected);
            // What is published is what a fresh load of the stored text gives.
            QCOMPARE(notifier.settings(), SplitTunnelSettings::load(*store));
        }
    }

    // The view's mode and app actions take what a dialog or a picker closed
    // with; a value that is no change, or no app, writes nothing (the
    // notifier itself writes a repeated mode).
    void viewActions_data()
    {
        QTest::addColumn<QString>("action");
        // A mode number and a list of apps share this column, so each is wrapped in a QVariant;
        // QTest checks that a value's type matches its column.
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<QString>("expected"); // the stored text afterwards; null: nothing written
        const QVariantMap game{{"name", "Game"}, {"packageId", "game.exe"}, {"icon", QByteArray()}};
        QTest::newRow("other mode") << "mode" << QVariant(1)
                                    << QString(kDefaultText).replace("bypassVpn", "throughVpn");
        QTest::newRow("current mode: no write") << "mode" << QVariant(0) << QString();
        QTest::newRow("mode below the range: no write") << "mode" << QVariant(-1) << QString();
        QTest::newRow("mode above the range: no write") << "mode" << QVariant(2) << QString();
        // The entry that is not a map is skipped without losing the valid one beside it.
        QTest::newRow("apps") << "apps" << QVariant(QVariantList{game, QStringLiteral("not an app")})
                              << QString(kDefaultText)
                                     .replace("\"apps\":[]",
                                              "\"apps\":[{\"packageId\":\"game.exe\",\"name\":\"Game\"}]");
        QTest::newRow("no apps: no write") << "apps" << QVariant(QVariantList{}) << QString();
        // A map without a packageId does not count as an app, nor does a bare number, so nothing
        // is left to add.
        QTest::newRow("nothing that is an app: no write")
            << "apps" << QVariant(QVariantList{QVariantMap{{"name", "No id"}}, 7}) << QString();
    }
    void viewActions()
    {
        QFETCH(QString, action);
        QFETCH(QVariant, argument);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        auto store = storeIn(dir, QString());
        // Overriding the store provider makes the view's notifier write to the store the test
        // holds, which is what allows the final check on the stored text.
        ProviderContainer container({settingsStoreProvider.overrideWithValue(store)});
        SplitTunnelView view(&container);
        // The spy watches the notifier that the container hands out, and has to be connected
        // before the action so that it catches the signal.
        QSignalSpy changed(container.read(splitTunnelSettingsProvider), &SplitTunnelNotifier::settingsChanged);

        if (action == "mode")
            view.chooseMode(static_cast<SplitMode>(argument.toInt()));
        else
            view.addApps(argument.toList());

        QCOMPARE(changed.size(), expected.isNull() ? 0 : 1);
        QCOMPARE(store->getString(kKey), expected.isNull() ? std::nullopt : std::optional<QString>(expected));
    }

    // Each view action answers whether the screen offers the restart: the
    // switch always, any other change only while split tunnelling is on,
    // and a call that changes nothing never.
    void viewActionsAnswerWhetherToOfferTheRestart_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("offered");
        // For these actions the expected answer is simply the enabled state, so each is listed
        // once and the loop makes an "on" and an "off" row of it.
        const QStringList changes = {"add domain", "add ru",     "remove ru", "remove domain",
                                     "remove app", "other mode", "add apps"};
        for (const bool enabled : {true, false}) {
            const char *state = enabled ? "on" : "off";
            QTest::addRow("%s: switch", state) << enabled << "switch" << true;
            for (const QString &change : changes)
                QTest::addRow("%s: %s", state, qPrintable(change)) << enabled << change << enabled;
            QTest::addRow("%s: current mode", state) << enabled << "current mode" << false;
            QTest::addRow("%s: no app picked", state) << enabled << "no app" << false;
        }
    }
    void viewActionsAnswerWhetherToOfferTheRestart()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, action);
        QFETCH(bool, offered);
        QTemporaryDir dir;
        auto store = storeIn(
            dir, QString(kDefaultText).replace("\"enabled\":true", enabled ? "\"enabled\":true" : "\"enabled\":false"));
        // No catalogue: adding "ru" starts a download that fetches nothing.
        auto ruleSets = std::make_shared<RuleSetManager>(
            [](QUrl) -> QCoro::Task<QByteArray> { co_return QByteArray(); }, store,
            [path = dir.path()]() -> QCoro::Task<QString> { co_return path; }, std::vector<RuleSetGroup>{});
        ProviderContainer container(
            {settingsStoreProvider.overrideWithValue(store), ruleSetManagerProvider.overrideWithValue(ruleSets)});
        SplitTunnelView view(&container);
        QCOMPARE(view.enabled(), enabled);
        const QVariantMap game{{"name", "Game"}, {"packageId", "game.exe"}};

        bool answer = false;
        // Passing the opposite of the current state makes this a real change in both rows.
        if (action == "switch")
            answer = view.switchEnabled(!enabled);
        else if (action == "add domain")
            answer = view.addDomain("example.org");
        else if (action == "add ru")
            answer = view.addRussianSites();
        else if (action == "remove ru")
            answer = view.removeRuleSet("ru");
        else if (action == "remove domain")
            answer = view.removeDomain("example.org");
        else if (action == "remove app")
            answer = view.removeApp("Game", "game.exe");
        else if (action == "other mode")
            answer = view.chooseMode(SplitMode::throughVpn);
        else if (action == "add apps")
            answer = view.addApps({game});
        else if (action == "current mode")
            answer = view.chooseMode(SplitMode::bypassVpn);
        else if (action == "no app")
            answer = view.addApps({QStringLiteral("not an app")});
        else
            QFAIL("unknown action");
        QCOMPARE(answer, offered);
    }

    void theWriteReachesTheSettingsFileAndLoadsAgain()
    {
        // Declared outside the inner block so that the folder and its file outlast the first store
        // and container, and the file can be read back afterwards.
        QTemporaryDir dir;
        {
            auto store = storeIn(dir, QString());
            ProviderContainer container({settingsStoreProvider.overrideWithValue(store)});
            auto *notifier = container.read(splitTunnelSettingsProvider);
            notifier->addSplitDomain("*.example.org");
            notifier->setSplitMode(SplitMode::throughVpn);
            // Saves are made in order: once this one is done, so are the above.
            QVERIFY(test::runTask(store->remove("unused")));
        }
        QFile file(dir.filePath("settings.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const OrderedJson document = OrderedJson::parse(file.readAll().toStdString());
        // The setting is JSON inside JSON: the file has a "values" object, and the entry under the
        // key is a string whose text is the settings object. It is therefore read as a string and
        // compared as text.
        const OrderedJson values = document["values"];
        QCOMPARE(QString::fromStdString(values[kKey.toStdString()].get<std::string>()),
                 QStringLiteral("{\"enabled\":true,\"mode\":\"throughVpn\",\"domains\":[\"*.example.org\"],"
                                "\"apps\":[],\"ruleSets\":[\"ru\"]}"));

        // A second store is filled with the values parsed from the file, so the domain found below
        // can only have come through the disk.
        auto reloaded = std::make_shared<SettingsStore>(
            std::make_shared<JsonFilePreferences>(dir.filePath("settings.json")), values);
        ProviderContainer container({settingsStoreProvider.overrideWithValue(reloaded)});
        QCOMPARE(container.read(splitTunnelSettingsProvider)->settings().domains, QStringList{"*.example.org"});
    }

    void aFailedWriteIsLoggedAndTheValueStays()
    {
        QTemporaryDir dir;
        // A plain file takes the name that the settings path uses as a folder, so
        // "blocker/settings.json" cannot be created and every save fails.
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        auto store = std::make_shared<SettingsStore>(
            std::make_shared<JsonFilePreferences>(dir.filePath("blocker/settings.json")), OrderedJson::object());
        SplitTunnelNotifier notifier(store);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^settings write failed"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^setting not saved: split_tunnel"));
        notifier.setSplitEnabled(false);
        // The new value is visible straight away, before the outcome of the save is known. The
        // same check after the failed save shows that the value is not rolled back.
        QCOMPARE(notifier.enabled(), false);
        // Saves are made in order: once this one has failed, so has the above.
        QVERIFY(!test::runTask(store->remove("unused")));
        QCOMPARE(notifier.enabled(), false);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output is included below, after the full
// class definition; without it the meta-object code would be missing at link time.
NORVA_TEST_GUILESS_MAIN(TestSplitTunnelSettings)
#include "tst_split_tunnel_settings.moc"
