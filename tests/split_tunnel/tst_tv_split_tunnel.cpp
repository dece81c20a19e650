// The TV routing page (SplitTunnelTvScreen), its add-domain dialog, remove
// questions, mode panel and app picker, and the TV restart prompt, headless
// at 1920 × 1080 and driven by key events alone, against the simulated
// engine and the real connection controller.

#include "backend/access_key_store.h"
#include "backend/failures.h"
#include "backend/subscription_profile.h"
#include "core/app_config.h"
#include "core/async.h"
#include "core/client_environment.h"
#include "core/router.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "engine/simulated_vpn_engine.h"
#include "engine/start_request.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "shell/routes.h"
#include "split_tunnel/app_list.h"
#include "split_tunnel/rule_set_manager.h"
#include "split_tunnel/split_screen_stack.h"
#include "split_tunnel/split_tunnel_settings.h"
#include "split_tunnel/split_tunnel_view.h"
#include "split_tunnel/tv/tv_app_picker_model.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QJSEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;

namespace {

// The page on its own.
const char *kPageScene = "FocusScope {\n"
                         "  focus: true\n"
                         "  SplitTunnelTvScreen { anchors.fill: parent; focus: true }\n"
                         "  DialogHost { anchors.fill: parent }\n"
                         "  ToastHost { anchors.fill: parent }\n"
                         "}";
// The TV client's navigation, signed in, on "/home" (the TV shell).
const char *kShellScene = "FocusScope {\n"
                          "  focus: true\n"
                          "  RouterView { anchors.fill: parent; focus: true }\n"
                          "  DialogHost { anchors.fill: parent }\n"
                          "  ToastHost { anchors.fill: parent }\n"
                          "}";

// An application listing that gives `apps`, or fails.
class FixedAppListSource : public AppListSource {
public:
    // The list is taken by value and moved in, so the source keeps its own copy. When `fail` is
    // set, `apps` is not used at all.
    FixedAppListSource(QList<InstalledApp> apps, bool fail) : m_apps(std::move(apps)), m_fail(fail) {}
    QCoro::Task<QList<InstalledApp>> listInstalledApps() override
    {
        // The wait comes before both outcomes, so the list or the failure reaches the caller from
        // a suspended task and not within the call itself.
        co_await delay(10ms);
        // The failure is thrown inside the coroutine, so it travels in the task and surfaces where
        // the caller awaits it.
        if (m_fail)
            throw VpnFailure(QStringLiteral("listing refused"));
        // A member is copied by co_return, not moved, so a second listing gives the same apps.
        co_return m_apps;
    }

private:
    QList<InstalledApp> m_apps;
    bool m_fail;
};

// An application listing that answers only when the test lets it.
class HeldAppListSource : public AppListSource {
public:
    QCoro::Task<QList<InstalledApp>> listInstalledApps() override
    {
        // Counted before the suspension: a test that sees `asked` reach 1 knows that a listing is
        // under way and still unanswered.
        ++asked;
        // The completion is copied into the coroutine's own frame. Nothing after the wait reads a
        // member, so a resumed listing does not depend on the source object still being there.
        const SharedCompletion<> held = m_release;
        co_await held.wait();
        co_return QList<InstalledApp>{};
    }
    // Lets the listings that wait on this source finish, each with an empty list.
    void release() { m_release.complete(); }
    int asked = 0;

private:
    SharedCompletion<> m_release;
};

// Chooses the QML text to load, and with `shell` also the route that is opened before it loads.
enum class Scene { page, shell };

// What a test may vary besides the stored text. Left at its defaults it gives the page alone, and
// a null `appSource` keeps the simulated engine's listing.
struct Options {
    Scene scene = Scene::page;
    // The application listing instead of the simulated engine's eight apps.
    std::shared_ptr<AppListSource> appSource;
};

// The TV routing page over a container with the simulated engine; `storedTv`
// is the "split_tunnel" text (nothing storedTv when empty).
class TvRouting : public SplitScreenPage {
public:
    explicit TvRouting(const QString &storedTv, Options options = {}) : SplitScreenPage(storedTv)
    {
        ClientEnvironment tv;
        tv.isTv = true;
        std::vector<Override> overrides = splitScreenOverrides(
            {store, engine, counters, folder.path(), tv, QStringLiteral("ABCD-1234-EFGH"), options.appSource});
        // Added to the shared split-screen overrides. The clock stands at 1 March 2027 and the
        // plan ends on 1 April 2027, so what the shell shows about the subscription does not
        // change with the day the tests run.
        overrides.insert(overrides.end(),
                         {
                             // The shell's subscription page and the TV pages other parts of
                             // the client build stay out of the way.
                             accountClockProvider.overrideWithValue(
                                 []() { return QDateTime(QDate(2027, 3, 1), QTime(12, 0), Qt::UTC); }),
                             subscriptionProfileProvider.overrideWith([](Ref) -> QCoro::Task<SubscriptionProfile> {
                                 // The profile arrives a little after it is asked for, so the
                                 // shell first sees it as still loading.
                                 co_await delay(10ms);
                                 co_return SubscriptionProfile{QDateTime(QDate(2027, 4, 1), QTime(18, 0), Qt::UTC),
                                                               QStringLiteral("Pro plan"),
                                                               QStringLiteral("https://norva.example/account")};
                             }),
                         });
        // The overrides are moved into the fixture, so any further override has to be added above
        // this point.
        fixture = std::make_unique<QmlFixture>(std::move(overrides));
        // Of the TV routes, the shell and the routing page stay real and the other screens are
        // replaced. This comes before the load, so the router does not build the real ones first.
        fixture->standIn(test::screensOtherThan(tvRoutes(), {"TvMainShell", "SplitTunnelTvScreen"}));
        fixture->window()->resize(1920, 1080);
        // The route is set before the QML loads, so the first screen RouterView builds is already
        // the shell. The page scene has no RouterView and needs no route.
        if (options.scene == Scene::shell)
            fixture->container().read(routerProvider)->go(QStringLiteral("/home"));
        root = fixture->load(QString::fromLatin1(options.scene == Scene::shell ? kShellScene : kPageScene));
        // Tests read the focused item straight after construction, so the scene has to come to
        // rest here first.
        settle();
    }
    // Waits until the reconnect that a "Restart" started has finished, with
    // the tunnel up.
    [[nodiscard]] bool waitForTunnel()
    {
        // A tunnel that is up and has not begun to restart meets this condition too. Callers
        // therefore wait for `counters->builds` to rise first, and then call this to see the
        // reconnect through.
        const bool ended = QTest::qWaitFor([&]() { return !controller()->busy() && !controller()->awaitingEngine(); },
                                           20000);
        // False both when the 20 seconds run out and when the controller came to rest in any state
        // but connected.
        return ended && controller()->state() == VpnZorudirionState::connected;
    }

    void settle() { fixture->settle(); }
    void key(Qt::Key key, int times = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        fixture->key(key, times, modifiers);
    }
    void type(const QString &text) { fixture->type(text); }
    // Gives the object name of the item with the active focus, which is how the tests follow the
    // keys. It is empty when nothing has the focus or when the focused item has no name.
    QString focused() const
    {
        QQuickItem *item = fixture->window()->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    QQuickItem *find(const QString &name) const { return fixture->find(name); }
    bool shows(const QString &name) const { return fixture->shown(name); }
    QString property(const QString &name, const char *property) const
    {
        QQuickItem *item = find(name);
        return item ? item->property(property).toString() : QStringLiteral("<none>");
    }
    int dialogs() const { return fixture->dialogs(); }
    bool waitForDialogs(int count) { return fixture->waitForDialogs(count); }
    // With NORVA_TV_SHOTS set to a folder, saves what the window shows there.
    [[nodiscard]] bool shot(const QString &name)
    {
        // Without the variable this counts as success, so callers can wrap it in QVERIFY either
        // way.
        const QString folder = qEnvironmentVariable("NORVA_TV_SHOTS");
        if (folder.isEmpty())
            return true;
        // Saving does not create folders, so the folder is made first. A picture that cannot be
        // written makes the result false.
        QDir().mkpath(folder);
        return fixture->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

// Builds the stored JSON text. storedTv(true) gives
// {"enabled":true,"mode":"bypassVpn","domains":[],"apps":[],"ruleSets":[]}. The lists are pasted
// in as they are, so each must be a valid JSON array. Note the parameter order: rule sets come
// before apps here, while the text has apps first.
QString storedTv(bool enabled, const char *mode = "bypassVpn", const char *domains = "[]", const char *ruleSets = "[]",
                 const char *apps = "[]")
{
    // One arg() call with all five values replaces the markers in a single pass, so a percent sign
    // inside a value is not taken for another marker.
    return QStringLiteral("{\"enabled\":%1,\"mode\":\"%2\",\"domains\":%3,\"apps\":%4,\"ruleSets\":%5}")
        .arg(enabled ? "true" : "false", mode, domains, apps, ruleSets);
}

// One stored app. Its package id is also in the simulated engine's listing, so the picker shows it
// ticked.
const char *kSpotify = "[{\"packageId\":\"com.spotify.music\",\"name\":\"Spotify\"}]";

} // namespace

// The tests share no state: the class has no data members, and each test that needs a page or a
// container builds its own. Q_OBJECT in a .cpp file is the reason for the .moc include at the end.
class TvRoutingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The container goes (the client quits) while a screen waits for the
    // application listing: the screen, which outlives the container, is not
    // called back with an empty list.
    void containerGoingWhileAppsAreListedCallsNoScreenBack()
    {
        QTemporaryDir folder;
        auto source = std::make_shared<HeldAppListSource>();
        auto engine = std::make_shared<SimulatedVpnEngine>(SimulatedVpnEngine::Timings{10ms, 1000ms});
        ClientEnvironment tv;
        tv.isTv = true;
        // Held by a unique_ptr so that the test can destroy the container at a chosen moment,
        // while the view, the screen and the script engine live on.
        auto container = std::make_unique<ProviderContainer>(splitScreenOverrides(
            {fakes::memorySettings(OrderedJson::object()), engine, std::make_shared<SplitScreenCounters>(),
             folder.path(), tv, QStringLiteral("ABCD-1234-EFGH"), source}));
        QJSEngine js;
        QObject screen;
        auto *view = new SplitTunnelView(container.get(), &screen);
        js.globalObject().setProperty(QStringLiteral("view"), js.newQObject(view));
        // Assigning to the undeclared name `listed` creates a global in non-strict JavaScript. As
        // long as that global is undefined, the callback has not run.
        QJSValue onListed = js.evaluate(QStringLiteral("(function (apps) { listed = apps.length; })"));
        QVERIFY(onListed.isCallable());
        view->listInstalledApps(&screen, onListed);
        // The container must go while the listing is pending. Without this wait it could go before
        // the source was asked, and the test would prove nothing.
        QTRY_COMPARE(source->asked, 1);
        container.reset();
        // A later turn of the loop than any callback would have been.
        bool turned = false;
        QTimer::singleShot(0, [&turned]() { turned = true; });
        QTRY_VERIFY(turned);
        QVERIFY(js.globalObject().property(QStringLiteral("listed")).isUndefined());
        // The listing answers late, into a container that has gone: nothing
        // takes its answer, and nothing is left waiting for it.
        source->release();
        // Runs whatever the release put on the event loop, so that a late callback would show in
        // the check below.
        flushEvents();
        QVERIFY(js.globalObject().property(QStringLiteral("listed")).isUndefined());
        // The test holds its own reference to the engine, which therefore outlives the container
        // and is disposed of by hand here.
        runTask(engine->dispose());
    }

    // The view belongs to the QML engine, which the client tears down after
    // the container: whatever the screens still ask of it then reads and
    // changes nothing.
    void viewOutlivingItsContainerTouchesNothing()
    {
        QTemporaryDir folder;
        auto engine = std::make_shared<SimulatedVpnEngine>(SimulatedVpnEngine::Timings{10ms, 1000ms});
        // The held source is not released in this test, so no listing can complete and change what
        // the view reports.
        auto container = std::make_unique<ProviderContainer>(
            splitScreenOverrides({fakes::memorySettings(OrderedJson::object()), engine,
                                  std::make_shared<SplitScreenCounters>(), folder.path(), ClientEnvironment{},
                                  QStringLiteral("ABCD-1234-EFGH"), std::make_shared<HeldAppListSource>()}));
        QObject screen;
        auto *view = new SplitTunnelView(container.get(), &screen);
        view->addDomain(QStringLiteral("example.org"));
        // Shows that the view works while its container lives. The empty answers further down then
        // come from the container being gone, not from a view that had nothing to report.
        QCOMPARE(view->domains(), QStringList{QStringLiteral("example.org")});
        container.reset();

        // Without a container the getters fall back to fixed values: off, bypassVpn and empty
        // lists, although example.org was added a moment ago.
        QVERIFY(!view->enabled());
        QCOMPARE(view->mode(), SplitMode::bypassVpn);
        QVERIFY(view->domains().isEmpty());
        QVERIFY(view->apps().isEmpty());
        view->addDomain(QStringLiteral("example.net"));
        view->addRussianSites();
        view->removeDomain(QStringLiteral("example.org"));
        view->watchInstalledApps();
        // The callback is an undefined value here, so this call must return without trying to use
        // it.
        view->listInstalledApps(&screen, QJSValue());
        // example.net would be in this list if the call to add it had still taken effect.
        QVERIFY(view->domains().isEmpty());
        runTask(engine->dispose());
    }

    // Add a domain through the TV dialog and remove it again while the
    // tunnel is connected: each change asks whether to restart, and only
    // "Restart" reconnects.
    void addAndRemoveADomainWhileConnected()
    {
        TvRouting tv(storedTv(true));
        QVERIFY(tv.connect());
        // Connecting may itself raise the counter, so the baseline is taken after it and later
        // checks compare against builds + 1.
        const int builds = tv.counters->builds;
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingSwitchRow);
        // With no entries stored the stops below the switch are the mode row and then the "Add
        // domain" button.
        tv.key(Qt::Key_Down, 2);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddDomainButton);

        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QCOMPARE(tv.property("tvAddDomainTitle", "text"), QStringLiteral("Add domain"));
        QCOMPARE(tv.focused(), sel::splitTunnel::tvAddDomainField);
        // The field's frame holds the focus first; Return moves it into the text input, where
        // typing takes effect.
        tv.key(Qt::Key_Return);
        QCOMPARE(tv.focused(), sel::kit::tvTextFieldInput);
        // A rejected entry keeps the dialog open with the error, until the next edit.
        tv.type(QStringLiteral("not a domain"));
        tv.key(Qt::Key_Return);
        QCOMPARE(tv.dialogs(), 1);
        QCOMPARE(tv.property(sel::splitTunnel::tvAddDomainField, "errorText"),
                 QStringLiteral("Invalid domain or IP address"));
        // The remaining text, "not a domai", is still no domain. The error goes because the text
        // was edited, not because it became valid.
        tv.key(Qt::Key_Backspace);
        QCOMPARE(tv.property(sel::splitTunnel::tvAddDomainField, "errorText"), QString());
        // Ctrl+A and Backspace empty the input, so the next entry does not continue the rejected
        // one.
        tv.key(Qt::Key_A, 1, Qt::ControlModifier);
        tv.key(Qt::Key_Backspace);
        // The blanks around the entry are trimmed and its letter case is kept: "  Example.COM " is
        // stored as "Example.COM".
        tv.type(QStringLiteral("  Example.COM "));
        // "Add" submits as the field does.
        tv.key(Qt::Key_Down);
        QCOMPARE(tv.focused(), QStringLiteral("tvAddDomainSubmit"));
        tv.key(Qt::Key_Return);
        QCOMPARE(tv.settings()->domains(), QStringList{QStringLiteral("Example.COM")});
        QVERIFY(tv.shows("tvRoutingDomainRow0"));
        QCOMPARE(tv.property("tvRoutingDomainRow0", "title"), QStringLiteral("Example.COM"));

        // Connected: the restart prompt, "Cancel" focused; "Restart" reconnects.
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shows("restartTunnelPanel"));
        QCOMPARE(tv.property(sel::kit::messagePanelTitle, "text"), QStringLiteral("Restart the tunnel?"));
        QCOMPARE(tv.property(sel::kit::messagePanelMessage, "text"),
                 QStringLiteral("The new settings apply after the VPN reconnects"));
        QCOMPARE(tv.focused(), sel::kit::messagePanelSecondary);
        // The domain is already stored and listed while the question is open, but no new build has
        // happened: the answer decides about the reconnect, not about the setting.
        QCOMPARE(tv.counters->builds, builds);
        tv.key(Qt::Key_Right);
        QCOMPARE(tv.focused(), sel::kit::messagePanelPrimary);
        tv.key(Qt::Key_Return);
        // The build count is waited for first, because until the restart begins waitForTunnel()
        // could find the old tunnel still connected and return at once.
        QTRY_COMPARE(tv.counters->builds, builds + 1);
        QVERIFY(tv.waitForTunnel());
        QVERIFY(tv.waitForDialogs(0));
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddDomainButton);

        // Remove: "Cancel" keeps the entry and asks nothing more.
        tv.key(Qt::Key_Up);
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingDomainRow0"));
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shows("tvRemovePanel"));
        QCOMPARE(tv.property(sel::kit::messagePanelTitle, "text"), QStringLiteral("Remove domain from exceptions?"));
        QCOMPARE(tv.property(sel::kit::messagePanelSecondary, "label"), QStringLiteral("Cancel"));
        QCOMPARE(tv.property(sel::kit::messagePanelPrimary, "label"), QStringLiteral("Delete"));
        QCOMPARE(tv.focused(), sel::kit::messagePanelSecondary);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(0));
        QCOMPARE(tv.settings()->domains(), QStringList{QStringLiteral("Example.COM")});
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingDomainRow0"));

        // "Delete" removes it; the prompt closed with Back leaves the tunnel alone.
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        tv.key(Qt::Key_Right);
        // Select, the centre key of a remote, presses the focused button just as Return does.
        tv.key(Qt::Key_Select);
        QVERIFY(tv.settings()->domains().isEmpty());
        QVERIFY(!tv.find("tvRoutingDomainRow0"));
        // The remove question and the restart prompt both count as one dialog, so the count alone
        // cannot tell them apart. The next check settles which one is open.
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shows("restartTunnelPanel"));
        tv.key(Qt::Key_Back);
        QVERIFY(tv.waitForDialogs(0));
        // Gives a reconnect that was started by mistake the chance to show before the count is
        // compared.
        flushEvents();
        QCOMPARE(tv.counters->builds, builds + 1);
        QCOMPARE(tv.controller()->state(), VpnZorudirionState::connected);
        // The focus went on to what took the row's place.
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddDomainButton);
    }

    // The switch row always offers the restart while connected; the mode
    // panel changes only a different mode.
    void switchAndMode()
    {
        TvRouting tv(storedTv(false));
        QCOMPARE(tv.property(sel::splitTunnel::tvRoutingSwitchRow, "value"), QStringLiteral("Off"));
        QCOMPARE(tv.property(sel::splitTunnel::tvRoutingSwitchRow, "subtitle"),
                 QStringLiteral("All sites and apps run through the tunnel"));
        QVERIFY(!tv.shows("tvRoutingModeRow"));
        QVERIFY(!tv.shows(sel::splitTunnel::tvRoutingAddDomainButton));

        // Disconnected: on, and nothing is asked.
        tv.key(Qt::Key_Return);
        QVERIFY(tv.settings()->enabled());
        QCOMPARE(tv.property(sel::splitTunnel::tvRoutingSwitchRow, "value"), QStringLiteral("On"));
        QCOMPARE(tv.property(sel::splitTunnel::tvRoutingSwitchRow, "subtitle"),
                 QStringLiteral("You can configure exceptions"));
        QVERIFY(tv.find(sel::splitTunnel::tvRoutingSwitchRow)->property("switchValue").toBool());
        QVERIFY(tv.shows("tvRoutingModeRow"));
        QCOMPARE(tv.property("tvRoutingModeRow", "value"), QStringLiteral("Bypass the tunnel"));
        QCOMPARE(tv.dialogs(), 0);

        QVERIFY(tv.connect());
        const int builds = tv.counters->builds;
        // Set up after connecting, so it counts just the changes made through the mode panel and
        // the switch from here on.
        QSignalSpy changes(tv.settings(), &SplitTunnelNotifier::settingsChanged);
        tv.key(Qt::Key_Down);
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingModeRow"));
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QCOMPARE(tv.property("tvChoiceTitle", "text"), QStringLiteral("Selected in list"));
        QCOMPARE(tv.property("tvChoice0", "label"), QStringLiteral("Bypass the tunnel"));
        QCOMPARE(tv.property("tvChoice1", "label"), QStringLiteral("Through the tunnel"));
        // The panel opens with the focus on the current mode, so Return straight away picks the
        // mode that is already set.
        QCOMPARE(tv.focused(), QStringLiteral("tvChoice0"));
        // The current mode: nothing changes, nothing is asked.
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(0));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingModeRow"));

        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        tv.key(Qt::Key_Down);
        QCOMPARE(tv.focused(), QStringLiteral("tvChoice1"));
        // Enter is the keypad's key and has a Qt code of its own, apart from Return; the panel
        // takes both.
        tv.key(Qt::Key_Enter);
        QCOMPARE(tv.settings()->mode(), SplitMode::throughVpn);
        QCOMPARE(tv.property("tvRoutingModeRow", "value"), QStringLiteral("Through the tunnel"));
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shows("restartTunnelPanel"));
        tv.key(Qt::Key_Right);
        tv.key(Qt::Key_Return);
        QTRY_COMPARE(tv.counters->builds, builds + 1);
        QVERIFY(tv.waitForTunnel());
        QVERIFY(tv.waitForDialogs(0));

        // Off asks too; "Cancel" leaves the tunnel alone.
        tv.key(Qt::Key_Up);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingSwitchRow);
        tv.key(Qt::Key_Return);
        QVERIFY(!tv.settings()->enabled());
        QVERIFY(!tv.shows("tvRoutingModeRow"));
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shows("restartTunnelPanel"));
        // "Cancel" has the focus when the prompt opens, so Return alone declines.
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(0));
        flushEvents();
        // Still the one build from the mode change above: switching off added none.
        QCOMPARE(tv.counters->builds, builds + 1);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingSwitchRow);
    }

    // "Russian sites" is a row while enabled (other codes are not shown)
    // and a button otherwise.
    void russianSites()
    {
        // Two codes are stored. Two steps down reach the Russian row and one more reaches the
        // domain row, so "cn" takes up no stop between them.
        TvRouting tv(storedTv(true, "bypassVpn", "[\"a.example\"]", "[\"ru\",\"cn\"]"));
        QVERIFY(!tv.shows("tvRoutingAddRussianButton"));
        tv.key(Qt::Key_Down, 2);
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingRussianRow"));
        QCOMPARE(tv.property("tvRoutingRussianRow", "title"), QStringLiteral("Russian sites"));
        tv.key(Qt::Key_Down);
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingDomainRow0"));
        tv.key(Qt::Key_Up);

        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QCOMPARE(tv.property(sel::kit::messagePanelTitle, "text"), QStringLiteral("Remove domain from exceptions?"));
        tv.key(Qt::Key_Right);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(0)); // disconnected: no prompt
        // Deleting the row takes out "ru" alone; the code without a row stays stored.
        QCOMPARE(tv.settings()->ruleSets(), QStringList{QStringLiteral("cn")});
        QVERIFY(!tv.shows("tvRoutingRussianRow"));
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingDomainRow0"));

        tv.key(Qt::Key_Down);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddDomainButton);
        tv.key(Qt::Key_Right);
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingAddRussianButton"));
        QCOMPARE(tv.property("tvRoutingAddRussianButton", "label"), QStringLiteral("Add all Russian sites"));
        tv.key(Qt::Key_Return);
        // "ru" was stored first at the start and now comes last: adding appends to the list and
        // does not restore the old place.
        QCOMPARE(tv.settings()->ruleSets(), (QStringList{QStringLiteral("cn"), QStringLiteral("ru")}));
        QVERIFY(!tv.shows("tvRoutingAddRussianButton"));
        // The pressed button has gone from the page, so the focus moves to the row that replaced
        // it.
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingRussianRow"));
        // The code is stored as soon as the key is pressed, but the download is counted later,
        // hence the wait.
        QTRY_COMPARE(tv.counters->downloads, 1);
        QCOMPARE(tv.dialogs(), 0);
    }

    // The TV picker: the listed apps start ticked, "Add" appends the newly
    // ticked ones in list order; an app row asks before removing.
    void appPickerAddsAndRowsRemove()
    {
        TvRouting tv(storedTv(true, "bypassVpn", "[]", "[]", kSpotify));
        QVERIFY(tv.connect());
        const int builds = tv.counters->builds;
        // With "ru" not stored the page also has the button for the Russian sites, which makes
        // four steps: the mode row, "Add domain", that button and the Spotify row.
        tv.key(Qt::Key_Down, 4);
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingAppRow0"));
        QCOMPARE(tv.property("tvRoutingAppRow0", "title"), QStringLiteral("Spotify"));
        tv.key(Qt::Key_Down);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddAppButton);

        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shows(sel::splitTunnel::tvAppPicker));
        QCOMPARE(tv.property("tvAppPickerTitle", "text"), QStringLiteral("Add application"));
        QCOMPARE(tv.find("tvAppPickerRows")->property("count").toInt(), 8);
        QVERIFY(!tv.shows("tvAppPickerEmpty"));
        QCOMPARE(tv.focused(), QStringLiteral("tvAppPickerRow0"));
        QCOMPARE(tv.property("tvAppPickerRow0", "name"), QStringLiteral("YouTube"));
        // Row 2 starts ticked because its package id is among the stored apps; row 3 is not stored
        // and starts unticked.
        QVERIFY(tv.find("tvAppPickerRow2")->property("selected").toBool()); // Spotify
        QVERIFY(!tv.find("tvAppPickerRow3")->property("selected").toBool());

        // WhatsApp, then YouTube; then to "Add" at the bottom.
        tv.key(Qt::Key_Down, 3);
        QCOMPARE(tv.property("tvAppPickerRow3", "name"), QStringLiteral("WhatsApp"));
        QCOMPARE(tv.focused(), QStringLiteral("tvAppPickerRow3"));
        tv.key(Qt::Key_Return);
        QVERIFY(tv.find("tvAppPickerRow3")->property("selected").toBool());
        QCOMPARE(tv.focused(), QStringLiteral("tvAppPickerRow3"));
        tv.key(Qt::Key_Up, 3);
        tv.key(Qt::Key_Select);
        QVERIFY(tv.find("tvAppPickerRow0")->property("selected").toBool());
        // Eight steps from row 0: seven to reach row 7, the last of the eight apps, and one more
        // to "Add".
        tv.key(Qt::Key_Down, 8);
        QCOMPARE(tv.focused(), QStringLiteral("tvAppPickerCommit"));
        tv.key(Qt::Key_Return);
        // Spotify keeps its place at the front. WhatsApp was ticked before YouTube, yet YouTube
        // comes first because the new apps follow the order of the listing.
        QCOMPARE(tv.appIds(),
                 (QStringList{QStringLiteral("com.spotify.music"), QStringLiteral("com.google.android.youtube"),
                              QStringLiteral("com.whatsapp")}));
        QCOMPARE(tv.property("tvRoutingAppRow2", "title"), QStringLiteral("WhatsApp"));
        // Connected: the prompt; "Cancel".
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shows("restartTunnelPanel"));
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(0));
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddAppButton);

        // Back closes the picker: nothing changes.
        QSignalSpy changes(tv.settings(), &SplitTunnelNotifier::settingsChanged);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        // Row 1 is toggled before Back is pressed, so there is a pending choice that closing must
        // discard.
        tv.key(Qt::Key_Down);
        tv.key(Qt::Key_Return);
        tv.key(Qt::Key_Back);
        QVERIFY(tv.waitForDialogs(0));
        QCOMPARE(changes.count(), 0);

        // Removing the last app row asks; the row before it takes the focus.
        tv.key(Qt::Key_Up);
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingAppRow2"));
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QCOMPARE(tv.property(sel::kit::messagePanelTitle, "text"),
                 QStringLiteral("Remove application from exceptions?"));
        tv.key(Qt::Key_Right);
        tv.key(Qt::Key_Return);
        QCOMPARE(tv.appIds(),
                 (QStringList{QStringLiteral("com.spotify.music"), QStringLiteral("com.google.android.youtube")}));
        QVERIFY(tv.waitForDialogs(1));
        tv.key(Qt::Key_Back);
        QVERIFY(tv.waitForDialogs(0));
        // Row 2 was the last one, so no row moves up into its place and the focus falls to the row
        // above. In the domain test the item after the removed row takes it.
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingAppRow1"));
        // Both restart prompts were declined, one with "Cancel" and one with Back, so nothing was
        // rebuilt.
        QCOMPARE(tv.counters->builds, builds);
    }

    // Back and Escape both close the picker, from a row just ticked, and
    // nothing is added; the keys return to "Add application".
    void appPickerClosesByBackOrEscape_data()
    {
        // The key travels as an int in the data table and is cast back to Qt::Key where it is
        // pressed.
        QTest::addColumn<int>("key");
        QTest::newRow("Back") << int(Qt::Key_Back);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void appPickerClosesByBackOrEscape()
    {
        QFETCH(int, key);
        TvRouting tv(storedTv(true, "bypassVpn", "[]", "[]", kSpotify));
        tv.key(Qt::Key_Down, 5);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddAppButton);
        QSignalSpy changes(tv.settings(), &SplitTunnelNotifier::settingsChanged);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shows(sel::splitTunnel::tvAppPicker));
        tv.key(Qt::Key_Return);
        // YouTube is not among the stored apps, so pressing "Add" now would have changed the
        // settings. That gives the later check of zero changes its meaning.
        QVERIFY(tv.find("tvAppPickerRow0")->property("selected").toBool());
        tv.key(Qt::Key(key));
        QVERIFY(tv.waitForDialogs(0));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddAppButton);
    }

    // An empty or failed listing: "No selected apps", and "Add" (focused)
    // changes nothing.
    void appPickerWithoutApps_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("empty") << false;
        QTest::newRow("failed") << true;
    }
    void appPickerWithoutApps()
    {
        QFETCH(bool, fail);
        Options options;
        // Both rows pass an empty list; `fail` decides whether the source returns it or throws.
        // The picker must look the same in both cases.
        options.appSource = std::make_shared<FixedAppListSource>(QList<InstalledApp>(), fail);
        TvRouting tv(storedTv(true, "bypassVpn", "[]", "[]", kSpotify), options);
        tv.key(Qt::Key_Down, 5);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddAppButton);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shows("tvAppPickerEmpty"));
        QCOMPARE(tv.property("tvAppPickerEmpty", "text"), QStringLiteral("No selected apps"));
        QVERIFY(!tv.shows("tvAppPickerRows"));
        // With no rows to focus, the picker opens on its "Add" button.
        QCOMPARE(tv.focused(), QStringLiteral("tvAppPickerCommit"));
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(0));
        // Spotify is not in the empty listing and still stays stored: "Add" appends apps and does
        // not drop those the listing lacks.
        QCOMPARE(tv.appIds(), QStringList{QStringLiteral("com.spotify.music")});
    }

    // The picker's result: the listed apps whose package id is ticked, in
    // list order, whatever order they were ticked in.
    void pickerResultFollowsTheList()
    {
        const QList<SplitApp> listing{{QStringLiteral("A"), QStringLiteral("a.exe"), std::nullopt},
                                      {QStringLiteral("B"), QStringLiteral("b.exe"), std::nullopt},
                                      {QStringLiteral("C"), QStringLiteral("c.exe"), std::nullopt}};
        // The ids are given as c, a, x. The result is A and then C, as in the listing, and x.exe
        // is ignored because no listed app has it.
        QCOMPARE(tvPickedApps(listing, {QStringLiteral("c.exe"), QStringLiteral("a.exe"), QStringLiteral("x.exe")}),
                 (QList<SplitApp>{listing[0], listing[2]}));
        QVERIFY(tvPickedApps(listing, {}).isEmpty());
    }

    // In the TV shell the routing page is page 2 of the sidebar.
    void isTheShellsRoutingPage()
    {
        TvRouting tv(storedTv(true, "bypassVpn", "[\"example.com\"]", "[\"ru\"]", kSpotify), {Scene::shell, nullptr});
        QVERIFY(tv.shows(sel::shell::tvMainShell));
        QCOMPARE(tv.focused(), QStringLiteral("tvSidebarNav0"));
        // From entry 0 two steps reach entry 2. Return then shows the page while the focus stays
        // in the sidebar.
        tv.key(Qt::Key_Down, 2);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.shows("splitTunnelTvScreen"));
        QCOMPARE(tv.focused(), QStringLiteral("tvSidebarNav2"));
        // Right goes into the page, to the control level with the entry.
        tv.key(Qt::Key_Right);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddAppButton);
        // The stops going up are the Spotify row, "Add domain", the example.com row and the
        // Russian row. With "ru" stored there is no button for the Russian sites to count.
        tv.key(Qt::Key_Up, 4);
        QCOMPARE(tv.focused(), QStringLiteral("tvRoutingRussianRow"));
        tv.key(Qt::Key_Left);
        QVERIFY(tv.find(sel::kit::tvSidebar)->property("expanded").toBool());
    }

    // With NORVA_TV_SHOTS set: the page and its dialogs in the shell.
    void renderForReview()
    {
        if (qEnvironmentVariable("NORVA_TV_SHOTS").isEmpty())
            QSKIP("NORVA_TV_SHOTS not set");
        // One Russian row, three domains and two apps. The key counts below depend on these
        // numbers and have to change with them.
        TvRouting tv(storedTv(true, "bypassVpn", "[\"example.com\",\"10.0.0.0/8\",\"*.bank.example\"]", "[\"ru\"]",
                              "[{\"packageId\":\"org.telegram.messenger\",\"name\":\"Telegram\"},"
                              "{\"packageId\":\"com.spotify.music\",\"name\":\"Spotify\"}]"),
                     {Scene::shell, nullptr});
        QVERIFY(tv.connect());
        tv.key(Qt::Key_Down, 2);
        tv.key(Qt::Key_Return);
        tv.key(Qt::Key_Right);
        // Climbs from wherever the page was entered. From "Add application" it takes nine steps,
        // and the limit of 12 makes a lost focus fail the check below instead of looping without
        // end.
        for (int i = 0; i < 12 && tv.focused() != sel::splitTunnel::tvRoutingSwitchRow; ++i)
            tv.key(Qt::Key_Up);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingSwitchRow);
        QVERIFY(tv.shot(QStringLiteral("tv_routing")));
        tv.key(Qt::Key_Down);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shot(QStringLiteral("tv_routing_mode")));
        tv.key(Qt::Key_Back);
        QVERIFY(tv.waitForDialogs(0));
        // From the mode row: the Russian row, then the first domain. Return there opens the remove
        // question, which is closed with Back, so all three domains stay.
        tv.key(Qt::Key_Down, 2);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shot(QStringLiteral("tv_routing_remove")));
        tv.key(Qt::Key_Back);
        QVERIFY(tv.waitForDialogs(0));
        // Past the two remaining domains to the button below them.
        tv.key(Qt::Key_Down, 3);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddDomainButton);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        tv.key(Qt::Key_Return);
        tv.type(QStringLiteral("not a domain"));
        tv.key(Qt::Key_Return);
        QVERIFY(tv.shot(QStringLiteral("tv_routing_add_domain_error")));
        tv.key(Qt::Key_Back);
        tv.key(Qt::Key_Back);
        QVERIFY(tv.waitForDialogs(0));
        // Past the two app rows to the button below them.
        tv.key(Qt::Key_Down, 3);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingAddAppButton);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        tv.key(Qt::Key_Down, 3);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.shot(QStringLiteral("tv_app_picker")));
        // From row 3 past the four remaining apps to "Add". The newly ticked app is stored, and
        // the restart prompt opens because the tunnel is connected.
        tv.key(Qt::Key_Down, 5);
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        QVERIFY(tv.shot(QStringLiteral("tv_restart_prompt")));
        tv.key(Qt::Key_Back);
        QVERIFY(tv.waitForDialogs(0));
        QVERIFY(tv.shot(QStringLiteral("tv_routing_scrolled")));
        // One app row more than before, so the climb from "Add application" now takes ten steps,
        // still within the limit.
        for (int i = 0; i < 12 && tv.focused() != sel::splitTunnel::tvRoutingSwitchRow; ++i)
            tv.key(Qt::Key_Up);
        QCOMPARE(tv.focused(), sel::splitTunnel::tvRoutingSwitchRow);
        // Switches the feature off for the last picture. The tunnel is connected, so the restart
        // prompt has to be closed before the page can be saved without it.
        tv.key(Qt::Key_Return);
        QVERIFY(tv.waitForDialogs(1));
        tv.key(Qt::Key_Back);
        QVERIFY(tv.waitForDialogs(0));
        QVERIFY(tv.shot(QStringLiteral("tv_routing_off")));
    }
};

NORVA_TEST_MAIN(TvRoutingTest)
#include "tst_tv_split_tunnel.moc"
