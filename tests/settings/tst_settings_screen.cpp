// The settings screen in a headless window over a real container: the card,
// the option rows with the restart prompt against the fake tunnel service on
// loopback, the language pick, the log tools, the key copy and the sign-out
// confirmation.

#include "backend/access_key_store.h"
#include "backend/remote_config.h"
#include "backend/subscription_profile.h"
#include "core/app_config.h"
#include "core/app_logger.h"
#include "core/client_environment.h"
#include "core/external_link.h"
#include "core/l10n/l10n.h"
#include "core/log_export.h"
#include "core/router.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "engine/daemon_vpn_engine.h"
#include "engine/start_request.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/fake_tunnel_service.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "fakes/recording_file_sharer.h"
#include "fakes/recording_link_opener.h"
#include "settings/settings_screen.h"
#include "settings/vpn_settings.h"
#include "shell/router_provider.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;
using namespace norva::test;
using fakes::FakeTunnelService;
using fakes::RecordingFileSharer;
using fakes::RecordingLinkOpener;
using namespace std::chrono_literals;

namespace {

// The signed-in fixture's key. The card, the clipboard and the log are all checked against this
// one value.
const QString kScreenKey = QStringLiteral("NZ-4F7A-91C2-D0E5");

// The item may be null, since topDialog() gives null while no layer is up.
QQuickItem *findBelow(QQuickItem *item, const QString &name)
{
    return QmlFixture::findIn(item, name);
}

// The hosts come after the screen because later siblings are drawn above earlier ones.
const char *kScreen = R"(
Item {
    SettingsScreen { anchors.fill: parent }
    DialogHost { anchors.fill: parent }
    ToastHost { anchors.fill: parent }
}
)";

// The TV layout's settings page, with the hosts the TV window has; the root
// takes the keys.
const char *kTvScreen = R"(
FocusScope {
    focus: true
    TvSettingsScreen { anchors.fill: parent; focus: true }
    DialogHost { anchors.fill: parent }
    ToastHost { anchors.fill: parent }
}
)";

// Sets the TV flag alone; the other fields keep their defaults.
ClientEnvironment environmentFor(bool tv)
{
    ClientEnvironment environment;
    environment.isTv = tv;
    return environment;
}

// The screen over a container whose tunnel engine talks to the fake tunnel
// service; the start request carries the DNS option in use. With `tv`, the
// client environment reports a TV and the TV settings page is shown at
// 1920 × 1080.
struct ScreenFixture {
    // Builds from the bottom up: the fake service, the engine pointed at it, the stores, the
    // container with its overrides, the remote configuration, and the page last. The page
    // therefore finds its data in place when it loads. Members with initialisers of their own,
    // such as the temporary folder and the account summary, already exist when this body starts.
    explicit ScreenFixture(bool signedIn = true, bool tv = false)
    {
        service = std::make_unique<FakeTunnelService>(root.path());
        // The raw form an engine reports. The screen is expected to show it as "duvarorode v0.1.0
        // (1.13.8)".
        service->coreVersion = QStringLiteral("duvarorode/0.1.0 sing-box/1.13.8");
        service->start();
        DaemonClientOptions options;
        options.endpointFile = service->endpointFile();
        // Short retry delays, from 50 ms up to 200 ms, keep a missed first connection from slowing
        // the tests.
        options.initialBackoff = 50ms;
        options.maxBackoff = 200ms;
        engine = std::make_shared<DaemonVpnEngine>(options, service->folder());
        // Without a key the store starts signed out; the same store object is later asked whether
        // a sign-out took place.
        keys = std::make_shared<AccessKeyStore>(std::make_shared<fakes::MemorySecureStore>(),
                                                signedIn ? std::optional<QString>(kScreenKey) : std::nullopt);
        // No profile yet: the key alone.
        summary->accessKey = keys->currentKey();
        // Kept as a member so that tests can read the raw stored text, not just what the notifier
        // reports.
        settings = fakes::memorySettings();
        // The overrides are passed in at construction, so they are in force before anything is
        // read from the container.
        fixture = std::make_unique<QmlFixture>(std::vector<Override>{
            appConfigProvider.overrideWithValue(AppConfig{}),
            settingsStoreProvider.overrideWithValue(settings),
            accessKeyStoreProvider.overrideWithValue(keys),
            secureStoreProvider.overrideWithValue(keys->secureStore()),
            vpnEngineProvider.overrideWithValue(engine),
            fileSharerProvider.overrideWithValue(sharer),
            appVersionProvider.overrideWithValue(QStringLiteral("2.4.0")),
            zorudirionTimingsProvider.overrideWithValue(ZorudirionTimings{50ms, 100ms, 20s, 300ms}),
            disconnectReporterProvider.overrideWithValue([]() -> QCoro::Task<> { co_return; }),
            startRequestBuilderProvider.overrideWith([](Ref ref) -> StartRequestBuilder {
                // The container's address is captured, not the ref: the ref is a by-value
                // parameter and is gone by the time the builder runs.
                ProviderContainer *container = &ref.container();
                return [container]() -> QCoro::Task<VpnStartRequest> {
                    VpnStartRequest request;
                    request.configuration = QStringLiteral("{\"outbounds\":[]}");
                    // Read at the moment a start is requested, not when the builder is made. A
                    // restart straight after a pick therefore carries the new DNS server and
                    // network stack.
                    const VpnSettings vpn = container->read(vpnSettingsProvider)->settings();
                    request.dnsServers = {dnsOptionAddress(vpn.dns)};
                    request.networkStack = networkStackName(vpn.networkStack);
                    co_return request;
                };
            }),
            linkOpenerProvider.overrideWithValue(opener),
            clientEnvironmentProvider.overrideWithValue(environmentFor(tv)),
            accountSummaryProvider.overrideWith([summary = summary](Ref) { return *summary; }),
        });
        RemoteConfigNotifier *remote = container().read(remoteConfigProvider);
        // A copy of the current state is changed and set back whole, so the fields not named here
        // keep their values.
        RemoteConfig config = remote->state();
        config.privacyUrl = QStringLiteral("https://norva.example/privacy");
        config.botLink = QStringLiteral("https://t.me/norva_bot");
        config.supportLink = QStringLiteral("https://t.me/norva_help");
        config.email = QStringLiteral("help@norva.example");
        remote->setState(config);
        // The TV page is loaded without a route. The window gets its size first, and settling
        // afterwards lets the first row take the focus before a test sends keys.
        if (tv) {
            fixture->window()->resize(1920, 1080);
            screen = fixture->load(QString::fromUtf8(kTvScreen));
            settleTv();
            return;
        }
        screen = fixture->load(QString::fromUtf8(kScreen));
        // The sign-out test compares the router's location, so the phone layout has to stand on
        // the settings route.
        router().go(QStringLiteral("/settings"));
    }
    // The order matters. The window and container go first, so nothing on screen still uses the
    // engine while it is disposed. The fake service is a member destroyed later, so it is still
    // there while dispose() runs, for up to 10 seconds.
    ~ScreenFixture()
    {
        fixture.reset();
        runTask(engine->dispose(), 10s);
    }

    ProviderContainer &container() { return fixture->container(); }
    SettingsScreenModel &model() { return *container().read(settingsScreenProvider); }
    // What the subscription profile says now.
    void setAccount(std::optional<std::chrono::milliseconds> remaining, bool expired = false)
    {
        // The provider's override captured this same shared object and returns a copy of it at
        // each computation.
        summary->remaining = remaining;
        summary->expired = expired;
        // Changing the shared object is not noticed by itself; invalidating makes the provider
        // compute again and the card follow.
        container().invalidate(accountSummaryProvider);
    }
    VpnZorudirionController &vpn() { return *container().read(vpnZorudirionProvider); }
    AppRouter &router() { return *container().read(routerProvider); }
    QQuickItem *find(const QString &name) { return fixture->find(name); }
    // A missing item gives a text with its name in it, so a failed comparison says which control
    // was absent instead of crashing on null.
    QString text(const QString &name)
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // Each waits for its control; false when it is not shown (the caller's
    // check stops the test).
    [[nodiscard]] bool tap(const QString &name) { return fixture->click(name); }
    int dialogs() { return fixture->dialogs(); }
    QString toast() { return find(sel::kit::toastHost)->property("currentText").toString(); }
    QQuickItem *topDialog()
    {
        // The top layer is a popup; its items sit in its content item.
        QObject *layer = qvariant_cast<QObject *>(find(sel::kit::dialogHost)->property("topLayer"));
        // No dialog is up. The helpers built on this pass the null on, which lets a test poll for
        // a dialog that has yet to appear.
        if (!layer)
            return nullptr;
        // A layer that is itself an item is searched directly; a popup is not an item and is
        // searched through its content item.
        if (auto *item = qobject_cast<QQuickItem *>(layer))
            return item;
        return qvariant_cast<QQuickItem *>(layer->property("contentItem"));
    }
    // An item inside the dialog on top.
    QQuickItem *inDialog(const QString &name) { return findBelow(topDialog(), name); }
    // Waits until the control can really be hit, then clicks it and lets the window settle. The
    // result must be checked, since false means that nothing was clicked.
    [[nodiscard]] bool tapInDialog(const QString &name)
    {
        // Shown, with the sheet risen from the bottom.
        QPointer<QQuickItem> item;
        // The item is looked up afresh on each poll, because one dialog may be giving way to the
        // next. Being visible is not enough while the sheet slides in: in a window 800 high, an
        // item whose lower edge is at 950 is not ready, and at 780 it is.
        const bool ready = QTest::qWaitFor(
            [&]() {
                item = inDialog(name);
                return item && item->isVisible()
                       && item->mapToScene(QPointF(0, item->height())).y() <= fixture->window()->height();
            },
            20000);
        if (!ready) {
            // A failed QVERIFY around this call would just report false, so the control's name is
            // printed here.
            qWarning() << "nothing to tap in the dialog:" << name;
            return false;
        }
        fixture->clickAt(item);
        fixture->settle();
        return true;
    }
    void pressEscape() { fixture->key(Qt::Key_Escape); }
    // The TV layout: keys, the focused item, transitions run to their end.
    void settleTv() { fixture->settle(); }
    void key(Qt::Key key, int times = 1) { fixture->key(key, times); }
    // An empty string means that nothing has the focus, or that the focused item has no object
    // name.
    QString focused() const
    {
        QQuickItem *item = fixture->window()->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    QString rowValue(const QString &name) { return find(name)->property("value").toString(); }
    // Saves a picture when NORVA_TV_SHOTS names a folder and otherwise does nothing. A failed save
    // is ignored, so pictures cannot change a test's outcome.
    void shotTv(const QString &name)
    {
        const QString folder = qEnvironmentVariable("NORVA_TV_SHOTS");
        if (!folder.isEmpty())
            fixture->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    [[nodiscard]] bool connectVpn()
    {
        // A result that tests true counts as a failure here. Success of the call is not yet a
        // connection, so the state is awaited separately, with its own limit of 20 seconds.
        if (runTask(vpn().zorudir(), 20s))
            return false;
        return QTest::qWaitFor([&]() { return vpn().state() == VpnZorudirionState::connected; }, 20000);
    }

    // Declared first and so destroyed last: the folder outlives the service and the engine, which
    // were given paths inside it.
    QTemporaryDir root;
    std::unique_ptr<FakeTunnelService> service;
    std::shared_ptr<DaemonVpnEngine> engine;
    std::shared_ptr<AccessKeyStore> keys;
    // Shared with the override in the container; setAccount() changes it in place, so it must not
    // be replaced by a new object.
    std::shared_ptr<AccountSummary> summary = std::make_shared<AccountSummary>();
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<RecordingLinkOpener> opener = std::make_shared<RecordingLinkOpener>();
    std::shared_ptr<RecordingFileSharer> sharer = std::make_shared<RecordingFileSharer>();
    std::unique_ptr<QmlFixture> fixture;
    // A borrowed pointer into the loaded page; it must not be used once the fixture has been
    // reset.
    QQuickItem *screen = nullptr;
};

} // namespace

// Each test builds a fixture of its own, so stored settings, the log and the count of start
// requests do not carry over from one to another.
class TestSettingsScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sends Qt's standard writable locations to test folders, before the first fixture exists, so
    // a run does not touch the user's real files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cardShowsTheKeyAndTheRemainingTime()
    {
        ScreenFixture f;
        QVERIFY(f.screen);
        QCOMPARE(f.text("accessKeyCardTitle"), kScreenKey);
        // No profile yet: the key alone, no remaining time, no warning.
        QVERIFY(!f.find(sel::settings::accessKeyCardText)->isVisible());
        QVERIFY(!f.model().expired());
        QVERIFY(f.find(sel::settings::accessKeyCardCopy)->isVisible());

        // 45 days is 30 + 15; the 3 further hours are less than a day and do not show.
        f.setAccount(std::chrono::hours(45 * 24 + 3));
        QCOMPARE(f.text(sel::settings::accessKeyCardText), QStringLiteral("1 month 15 days left"));
        QVERIFY(f.find(sel::settings::accessKeyCardText)->isVisible());

        // The rows and the foot.
        QCOMPARE(f.find(sel::settings::dnsServerRow)->property("value").toString(), QStringLiteral("8.8.8.8"));
        QCOMPARE(f.find("networkStackRow")->property("value").toString(), QStringLiteral("mixed"));
        QCOMPARE(f.find(sel::settings::languageRow)->property("value").toString(), QStringLiteral("English"));
        QCOMPARE(f.text("appVersionLine"), QStringLiteral("App version 2.4.0"));
        // This text comes from the fake service through the engine, so it arrives some time after
        // the page and has to be awaited.
        QTRY_COMPARE_WITH_TIMEOUT(f.text("coreVersionLine"), QStringLiteral("duvarorode v0.1.0 (1.13.8)"), 10000);
        QVERIFY(f.find("coreVersionLine")->isVisible());
    }

    // Signed out, the title falls back to a dash.
    void withoutAKeyThereIsNothingToCopy()
    {
        ScreenFixture f(false);
        QCOMPARE(f.text("accessKeyCardTitle"), QStringLiteral("\u2014"));
        QVERIFY(!f.find(sel::settings::accessKeyCardText)->isVisible());
        QVERIFY(!f.find(sel::settings::accessKeyCardCopy)->isVisible());
        // Hiding the button is not relied on alone: the model itself refuses to copy when there is
        // no key.
        QVERIFY(!f.model().copySettingValue());
    }

    void copyPutsTheKeyOnTheClipboardOnly()
    {
        ScreenFixture f;
        // The clipboard is shared by the whole process, so a key left there by an earlier copy
        // could otherwise satisfy the check below.
        QGuiApplication::clipboard()->clear();
        QVERIFY(f.tap(sel::settings::accessKeyCardCopy));
        QCOMPARE(QGuiApplication::clipboard()->text(), kScreenKey);
        QCOMPARE(f.toast(), QStringLiteral("Copied"));
        // The key never reaches the log.
        for (const LogEntry &entry : f.container().read(appLoggerProvider)->history())
            QVERIFY2(!entry.message.contains(kScreenKey), qPrintable(entry.message));
    }

    void optionRows_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("pick"); // -1: closed without a pick
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<QString>("stored");
        QTest::newRow("DNS: the current one") << "dnsServerRow" << false << 0 << "8.8.8.8" << false << "";
        QTest::newRow("DNS: closed without a pick") << "dnsServerRow" << false << -1 << "8.8.8.8" << false << "";
        QTest::newRow("DNS: new, disconnected") << "dnsServerRow" << false << 1 << "1.1.1.1" << false
                                                << R"({"dns":"cloudflare","networkStack":"mixed","memoryLimit":false})";
        // Being connected is not enough for a prompt: choosing the value already in use changes
        // nothing that a restart could apply.
        QTest::newRow("DNS: the current one, connected") << "dnsServerRow" << true << 0 << "8.8.8.8" << false << "";
        QTest::newRow("DNS: new, connected") << "dnsServerRow" << true << 2 << "94.140.14.14" << true
                                             << R"({"dns":"adguard","networkStack":"mixed","memoryLimit":false})";
        QTest::newRow("stack: new, disconnected") << "networkStackRow" << false << 2 << "system" << false
                                                  << R"({"dns":"google","networkStack":"system","memoryLimit":false})";
        QTest::newRow("stack: new, connected") << "networkStackRow" << true << 1 << "gvisor" << true
                                               << R"({"dns":"google","networkStack":"gvisor","memoryLimit":false})";
    }
    // Runs one row from tap to stored text. Rows with a prompt go on to accept it and check what
    // the restarted tunnel was sent.
    void optionRows()
    {
        QFETCH(QString, row);
        QFETCH(bool, connected);
        QFETCH(int, pick);
        QFETCH(QString, shown);
        QFETCH(bool, prompt);
        QFETCH(QString, stored);
        ScreenFixture f;
        if (connected)
            QVERIFY(f.connectVpn());
        // Connecting has already sent a start request, so later counts are compared with this
        // baseline and not with zero.
        const int startsBefore = f.service->requests(QStringLiteral("start")).size();

        QVERIFY(f.tap(row.toLatin1().constData()));
        QCOMPARE(f.dialogs(), 1);
        QVERIFY(f.inDialog(sel::settings::optionList));
        if (pick < 0)
            f.pressEscape();
        else
            QVERIFY(f.tapInDialog(QStringLiteral("option%1").arg(pick).toLatin1().constData()));
        // The option list closes either way; the one dialog left in the prompting rows is the
        // restart question.
        QTRY_COMPARE(f.dialogs(), prompt ? 1 : 0);
        // Checked while the prompt is still open: the choice holds whatever the answer to the
        // restart turns out to be.
        QCOMPARE(f.find(row.toLatin1().constData())->property("value").toString(), shown);
        test::flushEvents();
        // A missing entry reads as an empty text here, which is how the rows without a change are
        // written in the table.
        QCOMPARE(f.settings->getString(QLatin1String(kVpnSettingsKey)).value_or(QString()), stored);
        if (!prompt) {
            QCOMPARE(f.service->requests(QStringLiteral("start")).size(), startsBefore);
            return;
        }
        // "Restart now": the tunnel restarts with the new options.
        QVERIFY(f.inDialog(sel::kit::iconDialogPrimary));
        QCOMPARE(f.inDialog(sel::kit::iconDialogPrimary)->property("label").toString(), QStringLiteral("Restart now"));
        QVERIFY(f.tapInDialog(sel::kit::iconDialogPrimary));
        QTRY_COMPARE(f.dialogs(), 0);
        // The restart goes on after the dialog has closed, so the request is awaited. The count
        // must come to exactly one more than before.
        QTRY_COMPARE_WITH_TIMEOUT(f.service->requests(QStringLiteral("start")).size(), startsBefore + 1, 20000);
        const auto start = f.service->requests(QStringLiteral("start")).last();
        // The options travel as JSON text inside the JSON request, so they are parsed a second
        // time.
        const auto local = OrderedJson::parse(start["params"]["localOptionsJson"].get<std::string>());
        const VpnSettings now = f.container().read(vpnSettingsProvider)->settings();
        QVERIFY(local["dns_servers"] == OrderedJson::array({dnsOptionAddress(now.dns).toStdString()}));
        QVERIFY(local["network_stack"] == networkStackName(now.networkStack).toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(f.vpn().state(), VpnZorudirionState::connected, 20000);
    }

    // Declining the restart puts off its effect, not the choice: the row shows the new address
    // while the old tunnel runs on.
    void laterKeepsTheTunnelAsItIs()
    {
        ScreenFixture f;
        QVERIFY(f.connectVpn());
        const int starts = f.service->requests(QStringLiteral("start")).size();
        QVERIFY(f.tap(sel::settings::dnsServerRow));
        QVERIFY(f.tapInDialog("option1"));
        // Awaited, because the prompt takes the place of the option list only after the pick has
        // been handled.
        QTRY_VERIFY(f.inDialog(sel::kit::iconDialogTertiary));
        QCOMPARE(f.inDialog(sel::kit::iconDialogTertiary)->property("label").toString(), QStringLiteral("Later"));
        QVERIFY(f.tapInDialog(sel::kit::iconDialogTertiary));
        QTRY_COMPARE(f.dialogs(), 0);
        // Gives queued work a chance to run first; otherwise a late start request would go unseen
        // by the count below.
        test::flushEvents();
        QCOMPARE(f.service->requests(QStringLiteral("start")).size(), starts);
        QCOMPARE(f.vpn().state(), VpnZorudirionState::connected);
        QCOMPARE(f.find(sel::settings::dnsServerRow)->property("value").toString(), QStringLiteral("1.1.1.1"));
    }

    void aLanguagePickSwitchesEveryTextAtOnce()
    {
        ScreenFixture f;
        f.setAccount(std::nullopt, true); // an ended subscription
        // Connected on purpose: the absence of a restart prompt would prove nothing on a
        // disconnected tunnel.
        QVERIFY(f.connectVpn());
        const int starts = f.service->requests(QStringLiteral("start")).size();
        QVERIFY(f.tap(sel::settings::languageRow));
        QCOMPARE(f.dialogs(), 1);
        // The list: ru, en, zh, es, fr, de; English is ticked.
        QVERIFY(f.tapInDialog("option5"));
        // Index 5 is the last entry, German. The row shows a language by its own name.
        QTRY_COMPARE(f.find(sel::settings::languageRow)->property("value").toString(), QStringLiteral("Deutsch"));
        QCOMPARE(f.dialogs(), 0); // no restart prompt for a language
        // The page is not loaded again, so these checks show that texts already on screen follow
        // the new language.
        QCOMPARE(f.find(sel::kit::sectionHeaderTitle)->property("text").toString(), QStringLiteral("Einstellungen"));
        QCOMPARE(f.find("networkStackRow")->property("title").toString(), QStringLiteral("Netzwerk-Stack"));
        QCOMPARE(f.find(sel::shared::signOutButton)->property("label").toString(),
                 QStringLiteral("Vom Konto abmelden"));
        QCOMPARE(f.text("appVersionLine"), QStringLiteral("App-Version 2.4.0"));
        QCOMPARE(f.text(sel::settings::accessKeyCardText), QStringLiteral("Abo abgelaufen"));
        // What is stored is the language code, not the name shown in the row.
        QTRY_COMPARE(f.settings->getString(QLatin1String(kLocaleOverrideKey)).value_or(QString()),
                     QStringLiteral("de"));
        QCOMPARE(f.service->requests(QStringLiteral("start")).size(), starts);
    }

    // Clears, sends, then sends with a sharer that fails. The same logger object serves the screen
    // and the test, so a line written here is what the buttons act on.
    void logTools()
    {
        ScreenFixture f;
        auto logger = f.container().read(appLoggerProvider);
        // Without a line of its own to remove, the test could pass on a log that was empty from
        // the start.
        logger->info(QStringLiteral("a line to clear"));
        QVERIFY(!logger->history().empty());
        QVERIFY(f.tap(sel::settings::clearLogsButton));
        QVERIFY(logger->history().empty());
        QCOMPARE(f.toast(), QStringLiteral("Logs cleared"));

        logger->info(QStringLiteral("a line to send"));
        QVERIFY(f.tap(sel::settings::sendLogsButton));
        QTRY_COMPARE(f.sharer->shared.size(), 1);
        QVERIFY(f.sharer->shared[0].contents.contains("a line to send"));
        // The shared text also carries the app version, here the one the fixture puts into the
        // container.
        QVERIFY(f.sharer->shared[0].contents.contains("version: 2.4.0"));
        QVERIFY(f.sharer->shared[0].origin.has_value());

        f.sharer->fail = true;
        QVERIFY(f.tap(sel::settings::sendLogsButton));
        // The toast from clearing may still be showing, so the error text is awaited.
        QTRY_COMPARE(f.toast(), QStringLiteral("Something went wrong"));
    }

    // Four ways to answer, of which just the primary button may sign out.
    void signOutConfirmation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("dismissed") << "escape" << false;
        QTest::newRow("cancel") << "iconDialogTertiary" << false;
        QTest::newRow("close icon") << "iconDialogClose" << false;
        QTest::newRow("yes") << "iconDialogPrimary" << true;
    }
    void signOutConfirmation()
    {
        QFETCH(QString, answer);
        QFETCH(bool, signedOut);
        ScreenFixture f;
        QVERIFY(f.tap(sel::shared::signOutButton));
        QCOMPARE(f.dialogs(), 1);
        QVERIFY(f.inDialog(sel::settings::signOutConfirmation));
        QCOMPARE(f.inDialog(sel::kit::iconDialogPrimary)->property("label").toString(),
                 QStringLiteral("Yes, sign out"));
        // "escape" stands for the key press; the other answers are object names of buttons in the
        // dialog.
        if (answer == "escape")
            f.pressEscape();
        else
            QVERIFY(f.tapInDialog(answer.toLatin1().constData()));
        QTRY_COMPARE(f.dialogs(), 0);
        QTRY_COMPARE(!f.keys->isSignedIn(), signedOut);
        test::flushEvents();
        // In the rows that stay signed in, the awaited check above passes at once. Repeating it
        // after the flush catches a sign-out that comes late.
        QCOMPARE(!f.keys->isSignedIn(), signedOut);
        // Nothing here navigates: losing the key has to move the router to the sign-in page by
        // itself.
        QCOMPARE(f.router().location(), signedOut ? QStringLiteral("/auth") : QStringLiteral("/settings"));
    }

    // Different spellings of the link must lead to the same handle and the same web address, to
    // which the screen adds start=settings.
    void supportDialog_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opener"); // the chat icon or the "Support" row
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("opened");
        QTest::newRow("short link, chat icon") << "https://t.me/norva_help"
                                               << "settingsSupportIcon"
                                               << "@norva_help"
                                               << "https://t.me/norva_help?start=settings";
        QTest::newRow("app link, support row") << "tg://resolve?domain=norva_help"
                                               << "supportRow"
                                               << "@norva_help"
                                               << "https://t.me/norva_help?start=settings";
        QTest::newRow("bare name") << "norva_help"
                                   << "supportRow"
                                   << "@norva_help"
                                   << "https://t.me/norva_help?start=settings";
        // There is no name to open, so the row shows a bare "@" and tapping it must leave the
        // opener untouched.
        QTest::newRow("empty link: opens nothing") << ""
                                                   << "supportRow"
                                                   << "@"
                                                   << "";
    }
    void supportDialog()
    {
        QFETCH(QString, link);
        QFETCH(QString, opener);
        QFETCH(QString, handle);
        QFETCH(QString, opened);
        ScreenFixture f;
        RemoteConfigNotifier *remote = f.container().read(remoteConfigProvider);
        RemoteConfig config = remote->state();
        config.supportLink = link;
        // Replaces the fixture's support link before the dialog opens; the e-mail address stays as
        // it was because the state was copied.
        remote->setState(config);

        QVERIFY(f.tap(opener.toLatin1().constData()));
        QCOMPARE(f.dialogs(), 1);
        QVERIFY(f.inDialog(sel::settings::supportDialogBody));
        QCOMPARE(f.inDialog("supportTelegram")->property("text").toString(), handle);
        QCOMPARE(f.inDialog("supportEmail")->property("text").toString(), QStringLiteral("help@norva.example"));

        QVERIFY(f.tapInDialog("supportTelegram"));
        test::flushEvents();
        // The whole list is compared, so a second opening or a different address fails as well.
        QCOMPARE(f.opener->opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        QVERIFY(f.tapInDialog("supportEmail"));
        // The mail link adds one to what the first tap opened: 0 + 1 for the empty link, 1 + 1 for
        // the others.
        QTRY_COMPARE(f.opener->opened.size(), opened.isEmpty() ? 1 : 2);
        QCOMPARE(f.opener->opened.last(), QUrl(QStringLiteral("mailto:help@norva.example")));
        // Rows leave the dialog open; its own close control closes it.
        QCOMPARE(f.dialogs(), 1);
        QVERIFY(f.tapInDialog(sel::kit::dialogCardClose));
        QTRY_COMPARE(f.dialogs(), 0);
    }

    void aboutLinks()
    {
        ScreenFixture f;
        QVERIFY(f.tap("privacyPolicyRow"));
        QVERIFY(f.tap("telegramBotRow"));
        QTRY_COMPARE(f.opener->opened.size(), 2);
        // The privacy address is opened unchanged, while the bot's link gains start=settings. The
        // list also fixes the order of the two taps.
        QCOMPARE(f.opener->opened, (QList<QUrl>{QUrl(QStringLiteral("https://norva.example/privacy")),
                                                QUrl(QStringLiteral("https://t.me/norva_bot?start=settings"))}));
        QCOMPARE(f.dialogs(), 0);
    }

    // With NORVA_SHOTS_DIR set, renders the screen's states there to look at.
    void renderShots()
    {
        const QString folder = qEnvironmentVariable("NORVA_SHOTS_DIR");
        // Skipped in an ordinary run, since most of this slot produces pictures for a person to
        // judge.
        if (folder.isEmpty())
            QSKIP("NORVA_SHOTS_DIR not set");
        ScreenFixture f;
        auto shoot = [&](const QString &name) {
            f.fixture->settle();
            // Inside a lambda a failed QVERIFY leaves just the lambda. The failure is still
            // recorded, but the steps after the call go on.
            QVERIFY(f.fixture->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        };
        f.setAccount(std::chrono::hours(400 * 24));
        shoot(QStringLiteral("settings-key"));
        // The account summary persists between pictures, so the remaining time from the one before
        // has to be cleared explicitly.
        f.setAccount(std::nullopt);
        shoot(QStringLiteral("settings-no-profile"));
        f.setAccount(std::nullopt, true);
        shoot(QStringLiteral("settings-expired"));
        QVERIFY(f.tap(sel::settings::dnsServerRow));
        shoot(QStringLiteral("option-dialog"));
        f.pressEscape();
        // The closing dialog has to be gone before the next opens, or the count of one below would
        // not hold.
        QTRY_COMPARE(f.dialogs(), 0);
        QVERIFY(f.tap(sel::settings::settingsSupportIcon));
        QCOMPARE(f.dialogs(), 1);
        shoot(QStringLiteral("support-dialog"));
        QVERIFY(f.tapInDialog(sel::kit::dialogCardClose));
        QTRY_COMPARE(f.dialogs(), 0);
        QVERIFY(f.tap(sel::shared::signOutButton));
        shoot(QStringLiteral("sign-out"));
    }

    // The TV page by keys: the DNS row has the focus; its side panel lists
    // the addresses with the names below and focuses the current one; a new
    // choice is stored and, while connected, the restart prompt restarts the
    // tunnel on "Restart". Back closes the panel without a change.
    void tvDnsChoice_data()
    {
        // With DNS option 0 in use, the number of Down presses equals the index chosen: 2 reaches
        // 94.140.14.14.
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("downs"); // from the current row; -1: Back
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("restart");
        QTest::newRow("Back") << false << -1 << "8.8.8.8"
                              << "" << false;
        QTest::newRow("the current one") << false << 0 << "8.8.8.8"
                                         << "" << false;
        QTest::newRow("new, disconnected")
            << false << 1 << "1.1.1.1"
            << R"({"dns":"cloudflare","networkStack":"mixed","memoryLimit":false})" << false;
        QTest::newRow("new, connected") << true << 2 << "94.140.14.14"
                                        << R"({"dns":"adguard","networkStack":"mixed","memoryLimit":false})" << true;
    }
    void tvDnsChoice()
    {
        QFETCH(bool, connected);
        QFETCH(int, downs);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(bool, restart);
        ScreenFixture f(true, true);
        if (connected)
            QVERIFY(f.connectVpn());
        // Taken after connecting, so the first start request is already counted.
        const int startsBefore = f.service->requests(QStringLiteral("start")).size();
        QCOMPARE(f.focused(), sel::settings::tvDnsRow);
        QCOMPARE(f.rowValue(sel::settings::tvDnsRow), QStringLiteral("8.8.8.8"));

        f.key(Qt::Key_Return);
        QCOMPARE(f.dialogs(), 1);
        QCOMPARE(f.inDialog("tvChoiceTitle")->property("text").toString(), QStringLiteral("DNS server"));
        // The focus must begin on the current choice, because the Down presses in the table are
        // counted from there.
        QCOMPARE(f.focused(), QStringLiteral("tvChoice0"));
        QCOMPARE(f.inDialog("tvChoice1")->property("label").toString(), QStringLiteral("1.1.1.1"));
        QCOMPARE(f.inDialog("tvChoice1")->property("secondary").toString(), QStringLiteral("Cloudflare"));
        if (downs < 0) {
            f.key(Qt::Key_Back);
        } else {
            f.key(Qt::Key_Down, downs);
            // Select has to work like Return, which opened the panel: remotes differ in the key
            // they send.
            f.key(Qt::Key_Select);
        }
        // One dialog remains when the restart question has followed the panel, none otherwise.
        QCOMPARE(f.dialogs(), restart ? 1 : 0);
        QCOMPARE(f.rowValue(sel::settings::tvDnsRow), shown);
        test::flushEvents();
        QCOMPARE(f.settings->getString(QLatin1String(kVpnSettingsKey)).value_or(QString()), stored);
        if (!restart) {
            QCOMPARE(f.service->requests(QStringLiteral("start")).size(), startsBefore);
            // With the panel gone, the focus has to come back to the row that opened it, or the
            // keys would lead nowhere.
            QCOMPARE(f.focused(), sel::settings::tvDnsRow);
            return;
        }
        QCOMPARE(f.inDialog(sel::kit::messagePanelTitle)->property("text").toString(),
                 QStringLiteral("Restart the tunnel?"));
        // The prompt starts on its secondary button, so pressing the confirm key once more does
        // not restart the tunnel by accident.
        QCOMPARE(f.focused(), sel::kit::messagePanelSecondary);
        f.shotTv(QStringLiteral("tv_settings_restart"));
        // The restart takes a deliberate step to the other button before it can be confirmed.
        f.key(Qt::Key_Right);
        QCOMPARE(f.focused(), sel::kit::messagePanelPrimary);
        f.key(Qt::Key_Return);
        QCOMPARE(f.dialogs(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(f.service->requests(QStringLiteral("start")).size(), startsBefore + 1, 20000);
        const auto start = f.service->requests(QStringLiteral("start")).last();
        const auto local = OrderedJson::parse(start["params"]["localOptionsJson"].get<std::string>());
        // The address is given literally here, since the one row that gets this far picks option
        // 2.
        QVERIFY(local["dns_servers"] == OrderedJson::array({"94.140.14.14"}));
        QTRY_COMPARE_WITH_TIMEOUT(f.vpn().state(), VpnZorudirionState::connected, 20000);
    }

    // The memory-limit row turns the stored flag over at each press; while
    // connected the restart prompt follows, and "Cancel" keeps the tunnel.
    void tvMemoryLimitToggles()
    {
        ScreenFixture f(true, true);
        f.key(Qt::Key_Down);
        QCOMPARE(f.focused(), QStringLiteral("tvMemoryLimitRow"));
        QCOMPARE(f.rowValue("tvMemoryLimitRow"), QStringLiteral("Off"));
        // Pressing the row acts at once; unlike the DNS row, it opens no panel of choices.
        f.key(Qt::Key_Return);
        QCOMPARE(f.rowValue("tvMemoryLimitRow"), QStringLiteral("On"));
        QCOMPARE(f.dialogs(), 0); // disconnected: nothing to restart
        test::flushEvents();
        QCOMPARE(f.settings->getString(QLatin1String(kVpnSettingsKey)).value_or(QString()),
                 QStringLiteral(R"({"dns":"google","networkStack":"mixed","memoryLimit":true})"));

        // Connecting goes through the controller, not the screen, so the focus stays on the memory
        // row for the next key.
        QVERIFY(f.connectVpn());
        const int starts = f.service->requests(QStringLiteral("start")).size();
        // The keypad's Enter is a different key from Return in Qt and must work the row too.
        f.key(Qt::Key_Enter);
        QCOMPARE(f.rowValue("tvMemoryLimitRow"), QStringLiteral("Off"));
        QCOMPARE(f.dialogs(), 1);
        QCOMPARE(f.focused(), sel::kit::messagePanelSecondary);
        f.key(Qt::Key_Return); // "Cancel"
        QCOMPARE(f.dialogs(), 0);
        QCOMPARE(f.focused(), QStringLiteral("tvMemoryLimitRow"));
        test::flushEvents();
        QCOMPARE(f.service->requests(QStringLiteral("start")).size(), starts);
        QCOMPARE(f.vpn().state(), VpnZorudirionState::connected);
        // Back to false although the prompt was cancelled: cancelling refuses the restart, not the
        // change to the setting.
        QCOMPARE(f.settings->getString(QLatin1String(kVpnSettingsKey)).value_or(QString()),
                 QStringLiteral(R"({"dns":"google","networkStack":"mixed","memoryLimit":false})"));
    }

    // Log management: a panel whose "Clear" empties the log, closes it and
    // shows the TV toast.
    void tvLogTools()
    {
        ScreenFixture f(true, true);
        auto logger = f.container().read(appLoggerProvider);
        logger->info(QStringLiteral("a line to clear"));
        // Two steps down from the DNS row, past the memory limit.
        f.key(Qt::Key_Down, 2);
        QCOMPARE(f.focused(), sel::settings::tvLogsRow);
        f.key(Qt::Key_Return);
        QCOMPARE(f.dialogs(), 1);
        QCOMPARE(f.inDialog(sel::kit::messagePanelTitle)->property("text").toString(),
                 QStringLiteral("Log management"));
        // Unlike the restart prompt, this panel starts on its primary button, so a single Return
        // clears the log.
        QCOMPARE(f.focused(), sel::kit::messagePanelPrimary);
        f.shotTv(QStringLiteral("tv_settings_logs"));
        f.key(Qt::Key_Return);
        QCOMPARE(f.dialogs(), 0);
        QVERIFY(logger->history().empty());
        // The TV layout reads the toast from a property of its own; the phone tests use
        // currentText.
        QCOMPARE(f.find(sel::kit::toastHost)->property("tvText").toString(), QStringLiteral("Logs cleared"));
        QVERIFY(f.find(sel::kit::tvToast)->isVisible());
        f.shotTv(QStringLiteral("tv_settings_toast"));
    }

    // The language: a side panel over the six languages with the current
    // one focused; a new one switches every text, with no restart prompt.
    void tvLanguageChoice()
    {
        ScreenFixture f(true, true);
        // As on the phone, the missing prompt means something only while a tunnel is up.
        QVERIFY(f.connectVpn());
        const int starts = f.service->requests(QStringLiteral("start")).size();
        QCOMPARE(f.rowValue(sel::settings::tvLanguageRow), QStringLiteral("English"));
        f.shotTv(QStringLiteral("tv_settings"));
        // The rows run DNS, memory limit, logs, language, so three steps reach the last of these.
        f.key(Qt::Key_Down, 3);
        QCOMPARE(f.focused(), sel::settings::tvLanguageRow);
        f.key(Qt::Key_Return);
        QCOMPARE(f.inDialog("tvChoiceTitle")->property("text").toString(), QStringLiteral("Language"));
        // ru, en, zh, es, fr, de: English has the focus.
        QCOMPARE(f.focused(), QStringLiteral("tvChoice1"));
        f.shotTv(QStringLiteral("tv_settings_language"));
        // From English at index 1, four steps lead to German at index 5.
        f.key(Qt::Key_Down, 4);
        QCOMPARE(f.focused(), QStringLiteral("tvChoice5"));
        f.key(Qt::Key_Return);
        QCOMPARE(f.dialogs(), 0);
        QTRY_COMPARE(f.rowValue(sel::settings::tvLanguageRow), QStringLiteral("Deutsch"));
        QCOMPARE(f.text("tvSettingsTitle"), QStringLiteral("Einstellungen"));
        QCOMPARE(f.find("tvMemoryLimitRow")->property("title").toString(), QStringLiteral("Speicherlimit"));
        // The value "Off" is a translated text as well, not just the row's title.
        QCOMPARE(f.rowValue("tvMemoryLimitRow"), QStringLiteral("Aus"));
        QTRY_COMPARE(f.settings->getString(QLatin1String(kLocaleOverrideKey)).value_or(QString()),
                     QStringLiteral("de"));
        test::flushEvents();
        // A language is not a tunnel option, so changing it must not lead to another start
        // request.
        QCOMPARE(f.service->requests(QStringLiteral("start")).size(), starts);
        QCOMPARE(f.focused(), sel::settings::tvLanguageRow);
    }

    void theSettingsRouteShowsTheScreen()
    {
        ScreenFixture f;
        // Branches are numbered from 0, so 3 is the last of the four.
        f.router().switchBranch(3);
        QCOMPARE(f.router().location(), QStringLiteral("/settings"));
        const QVariantList branches = f.router().branchPages();
        QCOMPARE(branches.size(), 4);
        const QVariantList settingsPages = branches.at(3).toList();
        // One page means that settings is the root of its branch, with nothing stacked above it.
        QCOMPARE(settingsPages.size(), 1);
        QCOMPARE(settingsPages.first().toMap().value(QStringLiteral("url")).toString(),
                 QStringLiteral("qrc:/Norva/Screens/SettingsScreen.qml"));
    }
};

NORVA_TEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
