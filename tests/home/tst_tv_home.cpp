// The TV home page headless at 1920 × 1080, driven by key events alone,
// over the home test stack: the power button has the keys and switches the
// VPN (without haptics), the page follows the connection (location line,
// globe tint, location tile, uptime or hint), an engine error shows its
// toast, and "All tvLocations" asks the shell for the tvLocations page.
//
// With NORVA_HOME_PNG_DIR set, the main states are written there as PNGs.

#include "backend/access_key_store.h"
#include "backend/remote_config.h"
#include "core/client_environment.h"
#include "engine/server_locations.h"
#include "engine/simulated_vpn_engine.h"
#include "fakes/memory_secure_store.h"
#include "fakes/scripted_engine.h"
#include "fakes/scripted_http_server.h"
#include "home/exit_ip.h"
#include "home/home_stack.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QQuickItem>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace norva::fakes;
using namespace std::chrono_literals;

namespace {

// The page inside a stand-in for the shell's navigation scope, which
// records the page asked for.
const char *kTvScreen = R"(
FocusScope {
    focus: true
    property int chosenPage: -1
    TvNavigationScope {
        anchors.fill: parent
        focus: true
        selectTvPage: function (index) { parent.chosenPage = index }
        TvHomeScreen { objectName: "screen"; anchors.fill: parent; focus: true }
    }
    DialogHost { anchors.fill: parent }
    ToastHost { anchors.fill: parent }
})";

// One location with one gateway, so the tests can expect exact texts: "Germany" on the location
// line and the tile, "de-2" as the tile's gateway. The list must keep at least one location with
// one gateway, as TvHome takes element 0 of both.
ServerLocationList tvLocations()
{
    ServerLocation germany;
    germany.id = 7;
    germany.name = QStringLiteral("Germany");
    germany.gateways = {Gateway{QStringLiteral("de-2"), QStringLiteral("127.0.0.2")}};
    return {germany};
}

// Everything one test needs, built in the order of dependence: the HTTP server first, as its URL
// goes into the stack's options, then the stack, then the QML window on the stack's container. The
// engine passed in decides how the VPN behaves; extra overrides go ahead of the ones set here.
struct TvHome {
    explicit TvHome(std::shared_ptr<VpnEngine> engine, std::vector<Override> extra = {})
    {
        ScriptedHttpServer::Options http;
        http.mode = ScriptedHttpServer::Mode::http;
        server = std::make_unique<ScriptedHttpServer>(http);
        server->route(QStringLiteral("/json"), ScriptedReply::json(R"({"ip":"198.51.100.7"})"));
        ClientEnvironment environment;
        environment.isTv = true;
        environment.appVersion = QStringLiteral("1.4.0");
        HomeStackOptions options;
        // This assignment has to come before the push_back calls below, as it would replace
        // whatever the list already held.
        options.extra = std::move(extra);
        options.engine = std::move(engine);
        // The exit IP check is pointed at the local server, which answers /json with a fixed
        // address, so the page needs no outside network.
        options.ipCheckUrl = server->url(QStringLiteral("/json"));
        // Kept in a local because it is used twice: as the value of the locations provider and as
        // the source of the selected server, so the selection is one of the listed locations.
        const ServerLocationList list = tvLocations();
        options.extra.push_back(locationsProvider.overrideWithValue(list));
        options.extra.push_back(accessKeyStoreProvider.overrideWithValue(std::make_shared<AccessKeyStore>(
            std::make_shared<MemorySecureStore>(), std::optional<QString>(QStringLiteral("key-1")))));
        options.extra.push_back(clientEnvironmentProvider.overrideWithValue(environment));
        options.extra.push_back(selectedServerProvider.overrideWithValue(SelectedServer{list[0], list[0].gateways[0]}));
        stack = std::make_unique<HomeStack>(std::move(options));
        // The delay function given here completes at once, so a wait that goes through it costs
        // the test no time. It is set before the QML is loaded, so the page starts with it in
        // place.
        stack->container->read(exitIpProvider)->setDelay([](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
        fixture = std::make_unique<QmlFixture>(*stack->container);
        fixture->window()->resize(1920, 1080);
        root = fixture->load(QString::fromLatin1(kTvScreen));
        // Settling here lets a test read texts and focus as soon as the constructor returns.
        fixture->settle();
    }
    // The window was built on the stack's container by reference, so it has to go before the
    // stack. The server, declared first, is destroyed last, after everything that may still send
    // it a request.
    ~TvHome()
    {
        fixture.reset();
        stack.reset();
    }

    QQuickItem *find(const QString &name) const { return fixture->find(name); }
    // A missing item gives "<absent>" rather than an empty text, so a failed comparison tells the
    // two cases apart.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<absent>");
    }
    // False for a hidden item and also for one that does not exist. isVisible() takes the parents
    // into account, so an item inside a hidden parent does not count as shown.
    bool shows(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    // Empty when nothing has the focus, and also when the focused item has no objectName.
    QString focused() const
    {
        QQuickItem *item = fixture->window()->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    // Sends press and release to the window, not to an item, so the key goes wherever the focus
    // is. The settling afterwards means the next check sees the result.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(fixture->window(), key, modifiers);
        fixture->settle();
    }
    // Does nothing unless the environment variable is set. The name goes into the file name, so
    // "connected" gives tv_home_connected.png; the folder must already exist, as nothing here
    // creates it.
    void snapshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("NORVA_HOME_PNG_DIR");
        if (dir.isEmpty())
            return;
        fixture->settle();
        fixture->grab().save(dir + QStringLiteral("/tv_home_") + name + QStringLiteral(".png"));
    }

    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<HomeStack> stack;
    std::unique_ptr<QmlFixture> fixture;
    QQuickItem *root = nullptr;
};

} // namespace

// Each test builds its own TvHome, so no state passes from one to the next. The simulated engine
// serves the full connect cycle; the scripted one records its calls by name and lets a test send a
// state itself.
class TestTvHome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The whole connect and disconnect by keys: Enter connects, the keypad's
    // Enter disconnects; no haptic feedback on the TV.
    void powerButtonByKeys()
    {
        // Half a second of connecting leaves time to check the "Connecting" state and to press a
        // key during it.
        SimulatedVpnEngine::Timings timings;
        timings.connectDelay = 500ms;
        auto engine = std::make_shared<SimulatedVpnEngine>(timings);
        TvHome s(engine);

        // No key has been pressed yet: the focus comes down the chain of "focus: true" in
        // kTvScreen to the page and its power button.
        QCOMPARE(s.focused(), sel::home::tvConnectionToggle);
        QCOMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Disconnected"));
        QCOMPARE(s.textOf("tvLocationLine"), QStringLiteral("Germany: disconnected"));
        QVERIFY(s.shows("tvConnectHint"));
        QCOMPARE(s.textOf("tvConnectHint"), QStringLiteral("Press OK to connect to the best server"));
        QVERIFY(!s.shows("timer"));
        QVERIFY(!s.shows(sel::home::tvHomeLocationTile));
        QVERIFY(!s.find("tvGlobe")->property("tinted").toBool());
        // Looked up inside the power button, so the glow of some other control cannot satisfy the
        // check.
        QQuickItem *glow = QmlFixture::findIn(s.find(sel::home::tvConnectionToggle), QStringLiteral("focusGlow"));
        QVERIFY(glow && glow->isVisible());
        s.snapshot(QStringLiteral("disconnected"));

        s.key(Qt::Key_Return);
        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Connecting"));
        QVERIFY(s.shows("tvToggleSpinner"));
        QVERIFY(!s.shows("tvConnectHint"));
        // A press while connecting changes nothing.
        s.key(Qt::Key_Select);
        // Waits out the rest of the connect delay. Had the Select press cancelled the attempt, the
        // label would not get here.
        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Connected"));
        QCOMPARE(s.textOf("tvLocationLine"), QStringLiteral("Germany: connected"));
        QVERIFY(s.shows("timer"));
        QVERIFY(s.shows(sel::home::tvHomeLocationTile));
        QCOMPARE(s.textOf("tvTileName"), QStringLiteral("Germany"));
        QCOMPARE(s.textOf("tvTileGateway"), QStringLiteral("de-2"));
        QVERIFY(s.find("tvGlobe")->property("tinted").toBool());
        s.snapshot(QStringLiteral("connected"));

        s.key(Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Disconnected"));
        QVERIFY(s.shows("tvConnectHint"));
        QVERIFY(!s.shows(sel::home::tvHomeLocationTile));
        QVERIFY(s.stack->haptics->impacts.isEmpty());
    }

    // Down reaches "All tvLocations", which asks the shell for page 1.
    void allLocationsAsksForTheLocationsPage()
    {
        auto calls = std::make_shared<QStringList>();
        TvHome s(std::make_shared<ScriptedEngine>(calls));
        s.key(Qt::Key_Down);
        QCOMPARE(s.focused(), QStringLiteral("tvAllLocationsButton"));
        s.key(Qt::Key_Return);
        // chosenPage starts at -1 and is set only by the scope's selectTvPage, so 1 shows that the
        // button asked for that page.
        QCOMPARE(s.root->property("chosenPage").toInt(), 1);
        s.key(Qt::Key_Up);
        QCOMPARE(s.focused(), sel::home::tvConnectionToggle);
        // No start call means that Enter on the locations button did not also reach the power
        // button.
        QCOMPARE(calls->count(QStringLiteral("start")), 0);
    }

    // The page runs the start-up update check: an offer in the remote
    // configuration shows the TV update panel over it, with the keys on
    // "Update".
    void offersAnUpdate()
    {
        // The release entry carries 1.5.2 while TvHome sets appVersion to 1.4.0, so there is a
        // newer version to offer.
        RemoteConfig config;
        config.releases = {
            {QStringLiteral("windows"),
             PlatformReleaseInfo{std::nullopt, QStringLiteral("1.5.2"), QStringLiteral("https://store.example/norva"),
                                 std::nullopt, std::nullopt}}};
        auto calls = std::make_shared<QStringList>();
        // The lambda holds its own copy of the configuration, so it does not depend on the local
        // variable when the provider runs it.
        TvHome s(std::make_shared<ScriptedEngine>(calls), {remoteConfigProvider.overrideWith([config](Ref) {
                     return std::make_unique<RemoteConfigNotifier>(config);
                 })});
        QTRY_VERIFY(s.shows(sel::update::tvUpdateDialog));
        QTRY_COMPARE(s.focused(), sel::kit::messagePanelPrimary);
    }

    // An engine error shows "Could not start the VPN".
    void engineErrorShowsItsToast()
    {
        auto calls = std::make_shared<QStringList>();
        auto engine = std::make_shared<ScriptedEngine>(calls);
        TvHome s(engine);
        s.key(Qt::Key_Return);
        // The error is sent only after the engine has recorded the start call, so it arrives as
        // the outcome of a connect attempt.
        QTRY_COMPARE(calls->count(QStringLiteral("start")), 1);
        engine->emitState(VpnZorudirionState::error);
        QTRY_COMPARE(s.textOf(sel::kit::toastText), QStringLiteral("Could not start the VPN"));
        QVERIFY(s.stack->haptics->impacts.isEmpty());
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in this .cpp rather
// than in a header.
NORVA_TEST_MAIN(TestTvHome)
#include "tst_tv_home.moc"
