// The tray: the menu for every state and selection, the menu handed over
// once per real change (and held until the icon is set), the icon's clicks
// and the menu's items against a recording tray and a connection controller
// over a scripted engine, what a close request does with and without a tray,
// and where and how the icon file is written.

#include "core/l10n/l10n.h"
#include "core/redactor.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "desktop/tray.h"
#include "desktop/window_controller.h"
#include "engine/server_locations.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/memory_preferences.h"
#include "fakes/recording_tray_icon.h"
#include "fakes/scripted_engine.h"
#include "platform/tray_icon.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;
using namespace std::chrono_literals;
using Outcome = fakes::ScriptedEngine::Outcome;
using platform::TrayMouseEvent;

// The data tables below have a column of this type, and Qt Test stores column values through the
// metatype system. The macro specialises a Qt template, so it stays outside the anonymous
// namespace.
Q_DECLARE_METATYPE(std::optional<SelectedServer>)

namespace {

// The menu title starts with one of these circles: green when connected, yellow while connecting
// or reconnecting, red after an error, white when disconnected.
const QString kGreen = QStringLiteral("\U0001F7E2");
const QString kYellow = QStringLiteral("\U0001F7E1");
const QString kRed = QStringLiteral("\U0001F534");
const QString kWhite = QStringLiteral("\u26AA");

// Every location that is not the best server gets the same id 7, so Poland and Germany differ by
// name (and emoji, if given) and not by id. An empty emoji leaves the field at its default, which
// is how the tests get a location without one.
SelectedServer locationNamed(const QString &name, const QString &emoji, bool best = false)
{
    SelectedServer selection;
    selection.location.id = best ? 1 : 7;
    selection.location.name = name;
    if (!emoji.isEmpty())
        selection.location.emoji = emoji;
    selection.location.isBest = best;
    return selection;
}

// A container with the tray over a recording facility, a real window and
// window controller, and a connection controller over a scripted engine.
struct TrayFixture {
    // The engine, window and window controller are made first because the overrides below use
    // them. The container gets plain pointers to the window events and the window controller; the
    // fixture keeps owning both.
    TrayFixture()
    {
        // The engine writes to the same list as buildRequest below, so one list holds what the
        // connection controller asked for, in order.
        engine = std::make_shared<fakes::ScriptedEngine>(calls);
        // The close test compares the size with this value after the window was hidden and shown
        // again.
        window.resize(kWindowSize);
        // Exit codes are recorded instead of ending the process, so a test can go on and check
        // what quitting did.
        windowController = std::make_unique<AppWindowController>(&window, [this](int code) { exits.append(code); });
        const QList<LocaleId> locales{LocaleId::parse(QStringLiteral("en_US"))};
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            settingsStoreProvider.overrideWithValue(fakes::memorySettings()),
            platformLocalesProvider.overrideWithValue([locales]() { return locales; }),
            trayIconProvider.overrideWithValue(tray),
            windowEventsProvider.overrideWithValue(&events),
            appWindowControllerProvider.overrideWithValue(windowController.get()),
            selectedServerProvider.overrideWith([this](Ref) { return *selection; }),
            vpnZorudirionProvider.overrideWith([this](Ref) {
                VpnZorudirionController::Dependencies deps;
                deps.clock = []() { return QDateTime::currentDateTime(); };
                deps.engine = engine;
                deps.redactor = std::make_shared<Redactor>();
                // Copies the shared pointer to the list, so this callback does not depend on the
                // fixture's own member.
                deps.buildRequest = [calls = calls]() -> QCoro::Task<VpnStartRequest> {
                    calls->append(QStringLiteral("build"));
                    co_return VpnStartRequest{};
                };
                deps.reportDisconnect = []() -> QCoro::Task<> { co_return; };
                // An hour is far longer than any test runs, so none of these intervals runs out
                // and state changes come from the scripted engine and the calls a test makes.
                deps.timings = {1h, 1h, 1h, 1h};
                auto controller = std::make_unique<VpnZorudirionController>(std::move(deps));
                // Started before it is handed out. Whatever this makes the engine log is cleared
                // at the end of the fixture's start().
                controller->start();
                return controller;
            }),
        });
    }
    // Takes things down in reverse order of use: first the subscription on the container, then the
    // container with all it built, while the window, its events and the window controller it
    // points to still exist.
    ~TrayFixture()
    {
        subscription.close();
        container.reset();
    }

    // Builds the tray and waits until its icon is set. These report failure
    // to the caller, whose check stops the test.
    [[nodiscard]] bool start()
    {
        // The subscription builds the tray provider and keeps it in use for the whole test; the
        // callback has nothing to do because the tests look at the recording tray instead.
        subscription = container->listen(trayProvider, [](const auto &) {});
        // A rejected icon never makes the controller ready, so rejectIcon ends the wait at the
        // first check and start() returns true. Otherwise the wait lasts until the controller is
        // ready or an icon path was recorded, at most 20 seconds.
        const bool ready = QTest::qWaitFor(
            [&]() {
                return container->read(trayControllerProvider)->isReady() || !tray->iconPaths.isEmpty()
                       || tray->rejectIcon;
            },
            20000);
        // Lets work that is still queued run before the test begins, so that the first menu is
        // counted as part of the start and not as a later change.
        test::flushEvents();
        calls->clear(); // the controller's look at a running tunnel
        return ready;
    }
    VpnZorudirionController &vpn() { return *container->read(vpnZorudirionProvider); }
    // Stores the value before invalidating, because the override reads the shared selection when
    // the provider is built again. The other order could rebuild from the old value.
    void select(std::optional<SelectedServer> next)
    {
        *selection = std::move(next);
        container->invalidate(selectedServerProvider);
    }
    // A result that tests true from zorudir() is a failure. The engine does not report the tunnel
    // as up by itself, so the connected state is sent by hand. The calls are cleared last, so a
    // later check for "start" or "stop" sees just what came after connecting.
    [[nodiscard]] bool connect()
    {
        if (test::runTask(vpn().zorudir()))
            return false;
        engine->emitState(VpnZorudirionState::connected);
        calls->clear();
        return vpn().state() == VpnZorudirionState::connected;
    }

    // Declared before the window controller, which holds a pointer to it. Members are destroyed in
    // reverse order, so the window goes after its controller.
    QQuickWindow window;
    WindowEvents events;
    // Stays empty until something quits; a normal quit leaves the single entry 0.
    QList<int> exits;
    std::unique_ptr<AppWindowController> windowController;
    std::shared_ptr<fakes::RecordingTrayIcon> tray = std::make_shared<fakes::RecordingTrayIcon>();
    // Holds names such as "build", "start" and "stop". It is shared with the engine and the
    // request callback, and tests clear it to look at one step alone.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<fakes::ScriptedEngine> engine;
    // The shared pointer is never null; an empty optional inside it means that no location is
    // chosen, which is how a test begins.
    std::shared_ptr<std::optional<SelectedServer>> selection = std::make_shared<std::optional<SelectedServer>>();
    std::unique_ptr<ProviderContainer> container;
    Subscription subscription;
};

} // namespace

class TestTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Points the standard paths at test locations, so that the icon file written while a tray
    // starts does not land in the user's real cache folder.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void menuForEveryStateAndSelection_data()
    {
        QTest::addColumn<VpnZorudirionState>("state");
        QTest::addColumn<std::optional<SelectedServer>>("selection");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("toggle");
        const std::optional<SelectedServer> none;
        // The best server does have a name, but the connected title leaves it out: the row below
        // expects the same title as with nothing chosen.
        const std::optional<SelectedServer> best = locationNamed(QStringLiteral("Best server"), {}, true);
        const std::optional<SelectedServer> germany = locationNamed(QStringLiteral("Germany"),
                                                                    QStringLiteral("\U0001F1E9\U0001F1EA"));
        const std::optional<SelectedServer> plain = locationNamed(QStringLiteral("Poland"), {});
        const QString germanyTitle = QStringLiteral("\U0001F1E9\U0001F1EA Germany");
        using S = VpnZorudirionState;
        // When connected, the title is circle, state, dot, then emoji and name. Without an emoji
        // the name follows the dot directly, with no extra space.
        QTest::newRow("connected, location")
            << S::connected << germany << kGreen + " Connected · " + germanyTitle << "Disconnect";
        QTest::newRow("connected, location without emoji") << S::connected << plain << kGreen + " Connected · Poland"
                                                           << "Disconnect";
        QTest::newRow("connected, best server") << S::connected << best << kGreen + " Connected"
                                                << "Disconnect";
        QTest::newRow("connected, nothing chosen") << S::connected << none << kGreen + " Connected"
                                                   << "Disconnect";
        // The location is left out in every state but connected, even though Germany is chosen in
        // this row.
        QTest::newRow("connecting") << S::connecting << germany << kYellow + " Connecting"
                                    << "Connect";
        // Reconnecting shares its title with connecting, but its toggle reads "Disconnect". The
        // toggle text therefore cannot be derived from the title.
        QTest::newRow("reconnecting") << S::reconnecting << germany << kYellow + " Connecting"
                                      << "Disconnect";
        // An error differs from a plain disconnect by the red circle alone; the words and the
        // toggle are the same.
        QTest::newRow("error") << S::error << germany << kRed + " Disconnected"
                               << "Connect";
        QTest::newRow("disconnected") << S::disconnected << germany << kWhite + " Disconnected"
                                      << "Connect";
        QTest::newRow("disconnected, nothing chosen") << S::disconnected << none << kWhite + " Disconnected"
                                                      << "Connect";
    }
    void menuForEveryStateAndSelection()
    {
        QFETCH(VpnZorudirionState, state);
        QFETCH(std::optional<SelectedServer>, selection);
        QFETCH(QString, title);
        QFETCH(QString, toggle);
        // Builds the menu directly, with no tray or container, so a failing row points at the
        // builder itself.
        const TrayMenu menu = buildTrayMenu(state, selection, appL10nTable(L10nLanguage::en));
        QCOMPARE(menu.title, title);
        // The title is not among the items. Index 1 is the toggle and index 2 the separator, which
        // has no action and no text; the next test changes items by these positions.
        const QList<TrayMenuItem> items{
            {TrayAction::openWindow, QStringLiteral("Open Norva Zorudir"), false},
            {TrayAction::toggleVpn, toggle, false},
            {std::nullopt, QString(), true},
            {TrayAction::quit, QStringLiteral("Quit"), false},
        };
        QCOMPARE(menu.items, items);
    }

    // This comparison decides whether a menu is handed to the tray again, so a field it missed
    // would leave an outdated menu in place.
    void menusCompareByTitleAndItems()
    {
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        const TrayMenu menu = buildTrayMenu(VpnZorudirionState::connected, std::nullopt, en);
        QVERIFY(menu == buildTrayMenu(VpnZorudirionState::connected, std::nullopt, en));
        TrayMenu other = menu;
        // The label stays "Disconnect" and just the action changes, so comparing texts alone would
        // not notice it.
        other.items[1].action = TrayAction::quit;
        QVERIFY(!(menu == other));
        other = menu;
        other.items[2].isSeparator = false;
        QVERIFY(!(menu == other));
        // State and selection are the same here, so the translated texts alone must make the menus
        // differ.
        QVERIFY(!(menu == buildTrayMenu(VpnZorudirionState::connected, std::nullopt, appL10nTable(L10nLanguage::de))));
    }

    void clickMapping_data()
    {
        QTest::addColumn<TrayClick>("click");
        QTest::addColumn<TrayClickAction>("action");
        QTest::newRow("left down") << TrayClick::leftDown << TrayClickAction::primaryTap;
        QTest::newRow("right down") << TrayClick::rightDown << TrayClickAction::popUpMenu;
        // The right button's release maps to nothing because its press has already opened the
        // menu; one click would otherwise open it twice.
        QTest::newRow("right up") << TrayClick::rightUp << TrayClickAction::none;
    }
    void clickMapping()
    {
        QFETCH(TrayClick, click);
        QFETCH(TrayClickAction, action);
        QCOMPARE(trayClickActionFor(click), action);
    }

    // The count of menus is followed through the whole test: 1 after the start, 3 after
    // connecting, 4 after the new location, 5 after the new language.
    void theMenuFollowsStateLocationAndLanguageOncePerChange()
    {
        TrayFixture f;
        QVERIFY(f.start());
        QCOMPARE(f.tray->menus.size(), 1);
        // The tray gets the title as a line of its own with a separator after it, ahead of the
        // built items. The toggle, index 1 in the built menu, is therefore index 3 in these
        // labels.
        QCOMPARE(f.tray->lastMenuLabels(),
                 (QStringList{kWhite + " Disconnected (off)", "-", "Open Norva Zorudir", "Connect", "-", "Quit"}));

        // The same state, selection and language again: nothing handed over.
        f.container->read(trayProvider)->rebuild(*f.container);
        // The selection is already empty, so this rebuilds the provider without changing the menu.
        f.select(std::nullopt);
        QCOMPARE(f.tray->menus.size(), 1);
        // A location while disconnected does not show: still the same menu.
        f.select(locationNamed(QStringLiteral("Poland"), {}));
        QCOMPARE(f.tray->menus.size(), 1);

        QVERIFY(f.connect());
        // Waits instead of comparing at once, since menus can arrive after the state has changed.
        // Both steps count because the titles differ: yellow, then green.
        QTRY_COMPARE(f.tray->menus.size(), 3); // connecting, then connected
        QCOMPARE(f.tray->lastMenuLabels().first(), kGreen + " Connected · Poland (off)");
        QCOMPARE(f.tray->lastMenuLabels().at(3), QStringLiteral("Disconnect"));

        // Has the same id as Poland before it, so the new menu results from the changed name.
        f.select(locationNamed(QStringLiteral("Germany"), {}));
        QTRY_COMPARE(f.tray->menus.size(), 4);
        QCOMPARE(f.tray->lastMenuLabels().first(), kGreen + " Connected · Germany (off)");

        // A new language rebuilds the menu in it.
        test::runTask(
            f.container->read(localeOverrideProvider)->setLocaleOverride(LocaleId{QStringLiteral("de"), {}, {}}));
        // The location still reads "Germany" in the German menu: the name comes from the
        // selection, while the other texts come from the language table.
        QTRY_COMPARE(f.tray->menus.size(), 5);
        QCOMPARE(f.tray->lastMenuLabels(), (QStringList{kGreen + " Verbunden · Germany (off)", "-",
                                                        "Norva Zorudir öffnen", "Trennen", "-", "Beenden"}));
        // The wait above ends as soon as the fifth menu arrives. Running the remaining events and
        // counting again catches a sixth that comes late.
        test::flushEvents();
        QCOMPARE(f.tray->menus.size(), 5);
    }

    // Works without the container: TrayMenuState takes the menus, TrayController holds one back as
    // pendingMenu, and initTray sets the icon and then applies it.
    void menusBuiltBeforeTheIconWaitAndOnlyTheLatestIsApplied()
    {
        fakes::RecordingTrayIcon *tray = nullptr;
        auto facility = std::make_shared<fakes::RecordingTrayIcon>();
        tray = facility.get();
        auto controller = std::make_shared<TrayController>(facility);
        TrayMenuState state(controller);
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        state.offer(buildTrayMenu(VpnZorudirionState::disconnected, std::nullopt, en));
        // Replaces the disconnected menu in the single pending slot; the two are not queued. After
        // the icon is set, one menu is handed over and its title is the yellow one.
        state.offer(buildTrayMenu(VpnZorudirionState::connecting, std::nullopt, en));
        QVERIFY(tray->menus.isEmpty());
        QVERIFY(controller->pendingMenu);

        test::runTask(initTray(*controller));
        QVERIFY(controller->isReady());
        QCOMPARE(tray->iconPaths.size(), 1);
        QCOMPARE(tray->menus.size(), 1);
        QCOMPARE(tray->lastMenuLabels().first(), kYellow + " Connecting (off)");
        QVERIFY(!controller->pendingMenu);

        // Ready now: a new menu goes straight to the tray, an equal one not.
        state.offer(buildTrayMenu(VpnZorudirionState::connected, std::nullopt, en));
        // Equal to the menu offered just before, so the count must stop at 2: the held menu and
        // the first connected one.
        state.offer(buildTrayMenu(VpnZorudirionState::connected, std::nullopt, en));
        QTRY_COMPARE(tray->menus.size(), 2);
        test::flushEvents();
        QCOMPARE(tray->menus.size(), 2);
    }

    void aRejectedIconLeavesMenusPending()
    {
        auto facility = std::make_shared<fakes::RecordingTrayIcon>();
        facility->rejectIcon = true;
        auto controller = std::make_shared<TrayController>(facility);
        TrayMenuState state(controller);
        state.offer(buildTrayMenu(VpnZorudirionState::connected, std::nullopt, appL10nTable(L10nLanguage::en)));
        // The failure to set the icon leaves initTray as an exception. Readiness is not reached,
        // so the menu stays pending and the tray receives none.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(initTray(*controller)));
        QVERIFY(!controller->isReady());
        QVERIFY(controller->pendingMenu);
        QVERIFY(facility->menus.isEmpty());
    }

    void iconClicksDriveTheWindowAndTheMenu()
    {
        TrayFixture f;
        QVERIFY(f.start());
        // The fixture does not show its window, so the first left press has a hidden window to
        // bring up.
        QVERIFY(!f.window.isVisible());
        f.tray->press(TrayMouseEvent::leftDown);
        QVERIFY(f.window.isVisible());
        // The release must change nothing. If it toggled too, a single click would show the window
        // and hide it again.
        f.tray->press(TrayMouseEvent::leftUp);
        QVERIFY(f.window.isVisible());
        f.tray->press(TrayMouseEvent::leftDown);
        QVERIFY(!f.window.isVisible());

        f.tray->press(TrayMouseEvent::rightDown);
        QCOMPARE(f.tray->popUps, 1);
        f.tray->press(TrayMouseEvent::rightUp);
        QCOMPARE(f.tray->popUps, 1);
        QVERIFY(!f.window.isVisible());
    }

    void menuItemsDriveTheWindowAndTheVpn()
    {
        TrayFixture f;
        QVERIFY(f.start());
        // The title line and the separators do nothing.
        QVERIFY(f.tray->choose(kWhite + " Disconnected"));
        // choose() returned true for the title line, so the entry was found; these checks show
        // that picking it had no effect.
        QVERIFY(!f.window.isVisible());
        QVERIFY(f.calls->isEmpty());

        QVERIFY(f.tray->choose(QStringLiteral("Open Norva Zorudir")));
        QVERIFY(f.window.isVisible());
        // Unlike a left click on the icon, this item does not toggle: choosing it with the window
        // already visible leaves it visible.
        QVERIFY(f.tray->choose(QStringLiteral("Open Norva Zorudir")));
        QVERIFY(f.window.isVisible());

        // Disconnected: the toggle connects.
        QVERIFY(f.tray->choose(QStringLiteral("Connect")));
        // The choice starts an asynchronous connect, so the engine's call is waited for. The state
        // then stays at connecting until the test reports the tunnel as up.
        QTRY_VERIFY(f.calls->contains(QStringLiteral("start")));
        QCOMPARE(f.vpn().state(), VpnZorudirionState::connecting);
        f.engine->emitState(VpnZorudirionState::connected);
        // choose() finds items by label, so the menu must have caught up with the new state before
        // "Disconnect" can be picked.
        QTRY_COMPARE(f.tray->lastMenuLabels().at(3), QStringLiteral("Disconnect"));

        // Connected: it disconnects.
        f.calls->clear();
        QVERIFY(f.tray->choose(QStringLiteral("Disconnect")));
        QTRY_VERIFY(f.calls->contains(QStringLiteral("stop")));
        QTRY_COMPARE(f.vpn().state(), VpnZorudirionState::disconnected);
    }

    // The situation picks the setup branch in the test. The expected text is either one of two
    // phrases for a remembered intent or the name of an engine call.
    void toggleWhileBusyOrFailed_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        // Zorudiring (the start held): the item reads "Connect" and asks to connect again.
        QTest::newRow("connecting") << "connecting"
                                    << "Connect"
                                    << "pending connect";
        // Reconnecting: the item reads "Disconnect".
        QTest::newRow("reconnecting") << "reconnecting"
                                      << "Disconnect"
                                      << "pending disconnect";
        // A failed stop shows error: the item connects.
        QTest::newRow("error") << "error"
                               << "Connect"
                               << "start";
    }
    void toggleWhileBusyOrFailed()
    {
        QFETCH(QString, situation);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        TrayFixture f;
        QVERIFY(f.start());
        if (situation == "connecting") {
            // A held start does not finish until release() is called, which keeps the controller
            // in the connecting state while the menu is used.
            f.engine->startOutcome = Outcome::hold;
            // Started detached because waiting for it here would block on the held start. The task
            // refers to the fixture, so it has to end before the fixture goes away.
            spawnDetached(QStringLiteral("connect"), [&f]() -> QCoro::Task<> { co_await f.vpn().zorudir(); });
            QTRY_COMPARE(f.vpn().state(), VpnZorudirionState::connecting);
        } else if (situation == "reconnecting") {
            QVERIFY(f.connect());
            // Set after connect(), which needs a start that succeeds; from here on the start
            // inside reconnect() is held.
            f.engine->startOutcome = Outcome::hold;
            spawnDetached(QStringLiteral("reconnect"), [&f]() -> QCoro::Task<> { co_await f.vpn().reconnect(); });
            QTRY_COMPARE(f.vpn().state(), VpnZorudirionState::reconnecting);
        } else {
            QVERIFY(f.connect());
            f.engine->stopOutcome = Outcome::fail;
            // A true result means that disconnecting failed, as arranged by the stop outcome
            // above.
            QVERIFY(test::runTask(f.vpn().disconnect()));
            QCOMPARE(f.vpn().state(), VpnZorudirionState::error);
            // Drops what connecting and the failed stop logged, so that a "start" found later
            // comes from the menu item.
            f.calls->clear();
        }
        // For the failed stop the label has to change from "Disconnect" back to "Connect" first.
        // While connecting, the label reads the same as before, so this passes at once.
        QTRY_COMPARE(f.tray->lastMenuLabels().at(3), label);
        QVERIFY(f.tray->choose(label));
        if (expected == "pending connect") {
            // With an operation still running, the request is kept as the pending intent, and that
            // is checked here in place of an engine call.
            QTRY_VERIFY(f.vpn().pendingIntent() == VpnZorudirionController::Intent::connect);
        } else if (expected == "pending disconnect") {
            QTRY_VERIFY(f.vpn().pendingIntent() == VpnZorudirionController::Intent::disconnect);
        } else {
            QTRY_VERIFY(f.calls->contains(expected));
        }
        // Lets the held start finish and the detached task run on while the fixture it refers to
        // still exists.
        f.engine->release();
        test::flushEvents();
    }

    void quitDestroysTheTrayAndExitsWithZero_data()
    {
        QTest::addColumn<bool>("destroyFails");
        QTest::newRow("tray destroyed") << false;
        QTest::newRow("destroying the tray throws") << true;
    }
    void quitDestroysTheTrayAndExitsWithZero()
    {
        QFETCH(bool, destroyFails);
        TrayFixture f;
        QVERIFY(f.start());
        QVERIFY(f.connect());
        // Set after the tray is running, so it affects nothing but the destroy during quit. The
        // second row shows that a throwing destroy does not prevent the exit.
        f.tray->failDestroy = destroyFails;
        QVERIFY(f.tray->choose(QStringLiteral("Quit")));
        // Compared without waiting: the exit has been requested by the time choose() returns.
        QCOMPARE(f.exits, QList<int>{0});
        // The attempt is counted in both rows, also when destroying throws.
        QCOMPARE(f.tray->destroys, 1);
        // The tunnel is left to the service.
        QVERIFY(!f.calls->contains(QStringLiteral("stop")));
        // Nothing reacts to the tray any more.
        f.tray->press(TrayMouseEvent::leftDown);
        QVERIFY(!f.window.isVisible());
    }

    void closeHidesWithATrayAndQuitsWithout_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("rejectIcon");
        QTest::addColumn<bool>("captionButton");
        QTest::addColumn<bool>("quits");
        QTest::newRow("tray icon shown: hide") << true << false << false << false;
        QTest::newRow("tray icon shown, caption close: hide") << true << false << true << false;
        QTest::newRow("no system tray: quit") << false << false << false << true;
        QTest::newRow("no system tray, caption close: quit") << false << false << true << true;
        // A system tray exists here but the icon was refused, so being available is not enough for
        // hiding: the user would have nothing to click.
        QTest::newRow("icon never set: quit") << true << true << false << true;
    }
    void closeHidesWithATrayAndQuitsWithout()
    {
        QFETCH(bool, available);
        QFETCH(bool, rejectIcon);
        QFETCH(bool, captionButton);
        QFETCH(bool, quits);
        TrayFixture f;
        // Both flags are set before start(), because the tray reads its surroundings while it is
        // being built.
        f.tray->available = available;
        f.tray->rejectIcon = rejectIcon;
        // Connects the window to the events the container was given and shows it, so that the
        // close request has a visible window to act on.
        setUpWindow(&f.window, f.events);
        QTRY_VERIFY(f.window.isVisible());
        QVERIFY(f.start());
        QVERIFY(f.connect());
        // The two ways to close, the caption button's call on the window controller and a close of
        // the window itself, must end the same.
        if (captionButton)
            f.windowController->closeWindow();
        else
            f.window.close();
        if (quits) {
            // Nothing could bring the window back: the tray's "Quit" runs.
            QCOMPARE(f.exits, QList<int>{0});
            QCOMPARE(f.tray->destroys, 1);
            // The tunnel is left to the service.
            QVERIFY(!f.calls->contains(QStringLiteral("stop")));
            return;
        }
        QVERIFY(!f.window.isVisible());
        QVERIFY(f.exits.isEmpty());
        // Hiding leaves the tray alone; its menu is the way back that the next step uses.
        QCOMPARE(f.tray->destroys, 0);
        // Shown again from the tray's "Open" unchanged.
        QVERIFY(f.tray->choose(QStringLiteral("Open Norva Zorudir")));
        QVERIFY(f.window.isVisible());
        // The window was hidden, not minimised, so it must come back in its normal state and at
        // its former size.
        QVERIFY(!(f.window.windowStates() & Qt::WindowMinimized));
        QCOMPARE(f.window.size(), kWindowSize);
    }

    void iconFileIsWrittenWholeAndNeverThroughALink()
    {
        QTemporaryDir dir;
        QFile asset(QString::fromLatin1(kTrayIconAsset));
        QVERIFY(asset.open(QIODevice::ReadOnly));
        const QByteArray bytes = asset.readAll();
        // An empty asset would make the byte comparison further down pass for an empty icon file
        // as well.
        QVERIFY(!bytes.isEmpty());

        // A link planted under the icon's name, pointing at a file of the user's.
        const QString victim = dir.filePath(QStringLiteral("victim.txt"));
        QFile victimFile(victim);
        QVERIFY(victimFile.open(QIODevice::WriteOnly));
        victimFile.write("keep me");
        victimFile.close();
        const QString folder = dir.filePath(QStringLiteral("cache"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QStringLiteral("norva_tray_icon.ico"));
        // The first argument is the file pointed at, the second the name of the link. Opening the
        // icon's name for writing would follow the link and overwrite the victim.
        QVERIFY(QFile::link(victim, target));

        const QString path = test::runTask(writeTrayIcon(folder));
        // The returned path may use the platform's own separators, so it is converted before it is
        // compared with Qt's form.
        QCOMPARE(QDir::fromNativeSeparators(path), target);
        // The link itself was replaced by a regular file. With the two content checks below, this
        // shows that the icon's bytes went to the new file and not to the link's target.
        QVERIFY(!QFileInfo(target).isSymLink());
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), bytes);
        QFile untouched(victim);
        QVERIFY(untouched.open(QIODevice::ReadOnly));
        QCOMPARE(untouched.readAll(), QByteArray("keep me"));

        // Written again over itself; no temporary file is left behind.
        QCOMPARE(test::runTask(writeTrayIcon(folder)), path);
        // Hidden and system entries are listed too, so a leftover temporary file would show up
        // even if its name hides it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{"norva_tray_icon.ico"});

        // The default folder is the per-user cache, not the shared temporary one.
        QCOMPARE(trayIconFolder(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
        QVERIFY(trayIconFolder() != QDir::tempPath());
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included here, after the class.
NORVA_TEST_MAIN(TestTray)
#include "tst_tray.moc"
