// The home screen headless, against the simulated engine (and a scripted one
// for errors): the power button drives a whole connect and disconnect, the
// keyed elements appear as the state says, the exit IP comes from a loopback
// lookup server, and an engine error shows its toast once.
//
// With NORVA_HOME_PNG_DIR set, the main states are written there as PNGs.

#include "backend/access_key_store.h"
#include "core/client_environment.h"
#include "core/router.h"
#include "engine/daemon_vpn_engine.h"
#include "engine/server_locations.h"
#include "engine/simulated_vpn_engine.h"
#include "fakes/fake_tunnel_service.h"
#include "fakes/memory_secure_store.h"
#include "fakes/scripted_engine.h"
#include "fakes/scripted_http_server.h"
#include "home/exit_ip.h"
#include "home/home_stack.h"
#include "split_tunnel/split_tunnel_settings.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace norva::fakes;
using namespace std::chrono_literals;

namespace {

// HomeScreen is named "screen" because model() finds it by that name. ToastHost comes second, so
// it is stacked above the screen, and the toast text is read from it through the same find().
const char *kScreen = "Item {\n"
                      "  HomeScreen { objectName: \"screen\"; anchors.fill: parent }\n"
                      "  ToastHost { anchors.fill: parent }\n"
                      "}\n";

ScriptedHttpServer::Options homePlainHttp()
{
    ScriptedHttpServer::Options options;
    options.mode = ScriptedHttpServer::Mode::http;
    return options;
}

// The order matters: Screen selects list[1] with its first gateway, so the tests expect "Germany"
// and "de-2" on the location card. Each entry needs at least one gateway, since gateways[0] is
// taken without a check.
ServerLocationList locations()
{
    ServerLocation best;
    best.id = 1;
    best.name = QStringLiteral("Best location");
    best.isBest = true;
    best.gateways = {Gateway{QStringLiteral("g1"), QStringLiteral("127.0.0.1")}};
    ServerLocation germany;
    germany.id = 7;
    germany.name = QStringLiteral("Germany");
    germany.gateways = {Gateway{QStringLiteral("de-2"), QStringLiteral("127.0.0.2")}};
    return {best, germany};
}

// A whole home screen for one test: the lookup server, the stack of providers and the QML scene
// over them. A test first checks `root`, because the helpers below search a loaded scene.
struct Screen {
    // `splitTunnel` is the JSON text of the split-tunnel settings to start from. Left out, the
    // stack keeps the default of its own options.
    explicit Screen(std::shared_ptr<VpnEngine> engine, std::optional<QString> splitTunnel = std::nullopt)
    {
        server.route(QStringLiteral("/json"), ScriptedReply::json(R"({"ip":"198.51.100.7"})"));
        HomeStackOptions options;
        // The engine is moved into the options, so a test that wants to emit states or release
        // answers later keeps its own shared pointer.
        options.engine = std::move(engine);
        options.ipCheckUrl = server.url(QStringLiteral("/json"));
        if (splitTunnel)
            options.splitTunnel = splitTunnel;
        // One group with the id "ru", the id that connectingWithMissingRuleSets enables in its
        // settings. The file's URL is on loopback, so a download attempt stays on this machine.
        options.catalogue = {
            RuleSetGroup{"ru", {RuleSetFile{"geoip-ru", QStringLiteral("https://127.0.0.1:9/g.srs"), std::nullopt}}}};
        // The same list feeds the provider and the selection below, so the selected server is one
        // of the locations on offer.
        const ServerLocationList list = locations();
        options.extra.push_back(locationsProvider.overrideWithValue(list));
        // Signed in, for the router.
        options.extra.push_back(accessKeyStoreProvider.overrideWithValue(std::make_shared<AccessKeyStore>(
            std::make_shared<MemorySecureStore>(), std::optional<QString>(QStringLiteral("key-1")))));
        options.extra.push_back(clientEnvironmentProvider.overrideWithValue(ClientEnvironment{}));
        options.extra.push_back(selectedServerProvider.overrideWithValue(SelectedServer{list[1], list[1].gateways[0]}));
        // Every override has to be in `options` by now, because they are moved into the stack
        // here.
        stack = std::make_unique<HomeStack>(std::move(options));
        // Whatever wait the exit IP lookup asks for ends at once, so the tests do not sit through
        // it. It is set before the scene is loaded and before any connection could start a lookup.
        stack->container->read(exitIpProvider)->setDelay([](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
        // The fixture gets a reference to the stack's container, so it can only be made once the
        // stack exists.
        fixture = std::make_unique<QmlFixture>(*stack->container);
        // A failed load leaves `root` empty; each test checks it (a check in
        // here would only leave the constructor).
        root = fixture->load(QString::fromLatin1(kScreen));
    }
    // The scene goes first because it works on the container that the stack owns. The server,
    // declared before both, is destroyed after this body and so outlives them.
    ~Screen()
    {
        fixture.reset();
        stack.reset();
    }

    // The item of that name; of a switcher's two children, the one that is
    // not on its way out.
    QQuickItem *find(const QString &name) const
    {
        // More than one item can carry the name: during a switch the old and the new child are
        // both in the scene.
        QList<QQuickItem *> found;
        collect(fixture->window()->contentItem(), name, found);
        for (QQuickItem *item : found) {
            // Only the direct parent is asked. A parent without a `leaving` property gives an
            // invalid variant, which reads as false, so ordinary items count as staying.
            QQuickItem *parent = item->parentItem();
            if (!parent || !parent->property("leaving").toBool())
                return item;
        }
        // Also reached when the only match is on its way out, so absent() is already true while an
        // item is still fading.
        return nullptr;
    }
    // Walks the visual tree through childItems(), not the QObject children, and adds an item
    // before its descendants. With several matches, find() therefore prefers the outermost or
    // earliest one.
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name)
            found.append(item);
        const auto children = item->childItems();
        for (QQuickItem *child : children)
            collect(child, name, found);
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        // A missing item gives a text of its own, so a failed comparison tells it from an item
        // whose text is empty.
        return item ? item->property("text").toString() : QStringLiteral("<absent>");
    }
    // Present, not on its way out and not a hidden placeholder.
    bool shows(const QString &name) const
    {
        QQuickItem *item = find(name);
        // An item's opacity does not include its parent's, so both are checked; the fade may be on
        // the wrapper. An item halfway through fading in does not count yet, which is why callers
        // mostly wait with QTRY_VERIFY.
        return item && item->isVisible() && item->opacity() > 0.99 && item->parentItem()->opacity() > 0.99;
    }
    // Stricter than !shows(): a hidden placeholder is not shown, yet it is not absent either.
    bool absent(const QString &name) const { return find(name) == nullptr; }
    // Waits for the toggle; false when it is not shown (the caller's check
    // stops the test).
    [[nodiscard]] bool tapToggle() { return fixture->click(sel::home::connectionToggle); }
    // Needs a loaded scene, since the result of find() is used without a null check. The model
    // comes back as a plain QObject, so spies on it must name signals by string.
    QObject *model() const { return find("screen")->property("model").value<QObject *>(); }
    void snapshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("NORVA_HOME_PNG_DIR");
        // Without the variable nothing is settled or grabbed, so no check may depend on a snapshot
        // having run.
        if (dir.isEmpty())
            return;
        fixture->settle();
        fixture->grab().save(dir + QStringLiteral("/home_") + name + QStringLiteral(".png"));
    }

    // Declared first: the constructor's body already needs its URL, and it must still be there
    // while the stack is torn down.
    ScriptedHttpServer server{homePlainHttp()};
    std::unique_ptr<HomeStack> stack;
    std::unique_ptr<QmlFixture> fixture;
    QQuickItem *root = nullptr;
};

} // namespace

// Qt Test runs the private slots one after another. Each builds its own scene and engine, so no
// state passes from one test to the next.
class TestHomeScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void powerButtonDrivesAWholeConnection()
    {
        SimulatedVpnEngine::Timings timings;
        // Long enough for the checks of the connecting look to run before the state moves on, and
        // well below the five seconds for which the QTRY macros wait by default.
        timings.connectDelay = 1s;
        auto engine = std::make_shared<SimulatedVpnEngine>(timings);
        Screen s(engine);
        QVERIFY(s.root);
        // A reference to the live list, so each comparison below sees the whole history so far and
        // would also catch an extra impact.
        auto &haptics = s.stack->haptics->impacts;

        QCOMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Disconnected"));
        // The placeholder is in the scene but hidden, while the real timer does not exist at all.
        // The exit IP has the same pair.
        QVERIFY(s.find("noTimer") && !s.shows("noTimer"));
        QVERIFY(s.absent("timer"));
        QVERIFY(s.find("noExitIp") && !s.shows("noExitIp"));
        QVERIFY(!s.find("orbs")->isVisible());
        QCOMPARE(s.textOf(sel::home::locationName), QStringLiteral("Germany"));
        QCOMPARE(s.textOf(sel::home::locationSecondLine), QStringLiteral("de-2"));
        QCOMPARE(s.find(sel::home::connectionToggle)->property("text").toString(), QStringLiteral("Connect"));
        s.snapshot(QStringLiteral("disconnected"));

        QVERIFY(s.tapToggle());
        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Connecting"));
        // The medium impact belongs to the tap; the heavy one follows when the connection is up.
        QCOMPARE(haptics, QStringList{"medium"});
        QVERIFY(s.find("toggleSpinner")->isVisible());
        QTRY_VERIFY(s.shows("timer"));
        // There is no connection time while connecting, so the timer stands at zero.
        QCOMPARE(s.textOf("timer"), QStringLiteral("00:00:00"));
        QVERIFY(s.find("orbs")->isVisible());
        QVERIFY(!s.find("ruleSetsCard")->isVisible()); // no rule-sets enabled
        if (!qEnvironmentVariableIsEmpty("NORVA_HOME_PNG_DIR")) {
            // Hold the state for the picture: the simulated engine connects soon.
            QVERIFY(s.find("toggleSpinner")->isVisible());
        }

        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Connected"));
        QCOMPARE(haptics, (QStringList{"medium", "heavy"}));
        QTRY_VERIFY(s.shows("exitIp"));
        QCOMPARE(s.textOf(sel::home::exitIpText), QStringLiteral("198.51.100.7"));
        QVERIFY(s.absent("noExitIp"));
        // The button's text names what the next tap does, not the present state.
        QCOMPARE(s.find(sel::home::connectionToggle)->property("text").toString(), QStringLiteral("Disconnect"));
        // One connection makes one lookup; a repeated request would show up here.
        QCOMPARE(s.server.requests().size(), std::size_t(1));
        s.snapshot(QStringLiteral("connected"));

        // Include mode: the address is not shown even though one was found.
        s.stack->container->read(splitTunnelSettingsProvider)->setSplitMode(SplitMode::throughVpn);
        QTRY_VERIFY(s.shows("exitIpSelective"));
        // No wait is needed: the old child is marked as leaving once its replacement is there, and
        // find() skips it.
        QVERIFY(s.absent("exitIp"));
        QCOMPARE(s.textOf("exitIpSelective"), QStringLiteral("IP check unavailable in selective mode"));
        s.snapshot(QStringLiteral("connected_selective"));
        s.stack->container->read(splitTunnelSettingsProvider)->setSplitMode(SplitMode::bypassVpn);
        QTRY_VERIFY(s.shows("exitIp"));

        QVERIFY(s.tapToggle());
        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Disconnected"));
        // Two taps and two changes in order: medium and heavy for connecting, medium and light for
        // disconnecting.
        QCOMPARE(haptics, (QStringList{"medium", "heavy", "medium", "light"}));
        QTRY_VERIFY(s.absent("timer"));
        QTRY_VERIFY(s.absent("exitIp"));
        QVERIFY(s.find("noExitIp"));
    }

    // The connecting look held still for its picture, and the rule-set card
    // while active with files missing.
    void connectingWithMissingRuleSets()
    {
        // The engine writes the name of each call into this shared list, and the test reads it.
        // The scripted engine stays connecting until a test emits another state, so nothing here
        // races a timer.
        auto calls = std::make_shared<QStringList>();
        auto engine = std::make_shared<ScriptedEngine>(calls);
        Screen s(engine, QStringLiteral("{\"enabled\":true,\"mode\":\"bypassVpn\",\"domains\":[],\"apps\":[],"
                                        "\"ruleSets\":[\"ru\"]}"));
        QVERIFY(s.root);
        QVERIFY(!s.find("ruleSetsCard")->isVisible()); // not while disconnected
        QVERIFY(s.tapToggle());
        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Connecting"));
        // The card needs an active tunnel, an enabled rule-set and files that are not ready. The
        // tap has just made the first of these true.
        QTRY_VERIFY(s.find("ruleSetsCard")->isVisible());
        QTRY_COMPARE(s.find("ruleSetsRetry")->property("label").toString(), QStringLiteral("Retry"));
        QVERIFY(s.find("ruleSetsRetry")->isEnabled());
        s.snapshot(QStringLiteral("connecting"));

        // A tap while connecting changes nothing but gives the medium impact.
        QVERIFY(s.tapToggle());
        // Lets a second start, if the tap had caused one, reach the list before it is counted.
        flushEvents();
        QCOMPARE(s.stack->haptics->impacts, (QStringList{"medium", "medium"}));
        QCOMPARE(calls->count(QStringLiteral("start")), 1);
    }

    // Until the service has said whether a tunnel runs, the button spins
    // and is named so, and the label says it is checking, not
    // "Disconnected"; the answer then shows what runs.
    void checkingUntilTheFirstStatus()
    {
        auto calls = std::make_shared<QStringList>();
        auto engine = std::make_shared<ScriptedEngine>(calls);
        // Must be set before the Screen is built, because the stack asks for the status as it
        // starts.
        engine->holdStatus = true;
        // The first value says that a tunnel runs; the two optional ones stay empty.
        engine->statusAnswer = {true, std::nullopt, std::nullopt};
        Screen s(engine);
        QVERIFY(s.root);
        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Checking"));
        QCOMPARE(s.textOf(sel::home::connectionToggle), QStringLiteral("Checking the VPN"));
        // The button is busy while checking although the model's isBusy() is false then, so the
        // two must not be taken for the same thing.
        QVERIFY(s.find(sel::home::connectionToggle)->property("busy").toBool());
        QVERIFY(s.shows("toggleSpinner"));
        QVERIFY(!s.find("orbs")->isVisible());
        s.snapshot(QStringLiteral("checking"));

        engine->release();
        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Connected"));
        QCOMPARE(s.textOf(sel::home::connectionToggle), QStringLiteral("Disconnect"));
        QVERIFY(!s.find(sel::home::connectionToggle)->property("busy").toBool());
        // The running tunnel was taken over as it is: the screen shows "Connected" without a start
        // call.
        QCOMPARE(calls->count(QStringLiteral("start")), 0);
    }

    void engineErrorShowsItsToastOnce()
    {
        auto calls = std::make_shared<QStringList>();
        auto engine = std::make_shared<ScriptedEngine>(calls);
        Screen s(engine);
        QVERIFY(s.root);
        // The spy is in place before the tap, so it counts from the first error on.
        QSignalSpy toasts(s.model(), SIGNAL(errorToastRequested(QString)));
        QVERIFY(s.tapToggle());
        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Connecting"));
        engine->emitState(VpnZorudirionState::error);
        QTRY_COMPARE(s.textOf(sel::kit::toastText), QStringLiteral("Could not start the VPN"));
        // The state is already error, so this is no change and must not ask for a second toast.
        // The flush below lets a wrong one arrive before the count.
        engine->emitState(VpnZorudirionState::error);
        flushEvents();
        QCOMPARE(toasts.size(), 1);
        // The error state has no label of its own; it reads as disconnected, and the toast carries
        // the news. No impact is added for it either.
        QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Disconnected"));
        QCOMPARE(s.stack->haptics->impacts, QStringList{"medium"});
    }

    // The power button against the fake tunnel service on loopback: start
    // and stop reach the service, and the screen follows its state events.
    void powerButtonAgainstTheTunnelService()
    {
        // Declared before the service that works in it, so the folder is removed last.
        QTemporaryDir root;
        FakeTunnelService service(root.path());
        service.connectDelay = 200ms;
        QVERIFY(service.start());
        DaemonClientOptions options;
        options.endpointFile = service.endpointFile();
        auto engine = std::make_shared<DaemonVpnEngine>(options, service.folder());
        {
            // The inner block ends the screen and its stack before the engine is disposed of. The
            // local shared pointer keeps the engine alive until then.
            Screen s(engine);
            QVERIFY(s.root);
            QVERIFY(s.tapToggle());
            QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Connected"));
            QCOMPARE(service.requests(QStringLiteral("start")).size(), 1);
            QTRY_VERIFY(s.shows("exitIp"));
            QVERIFY(s.tapToggle());
            QTRY_COMPARE(s.textOf(sel::home::statusLabel), QStringLiteral("Disconnected"));
            // One tap must send one stop; the wait allows for the request to be seen after the
            // label has changed.
            QTRY_COMPARE(service.requests(QStringLiteral("stop")).size(), 1);
            QCOMPARE(s.stack->haptics->impacts, (QStringList{"medium", "heavy", "medium", "light"}));
        }
        runTask(engine->dispose());
    }

    void locationCardOpensTheLocations()
    {
        auto calls = std::make_shared<QStringList>();
        Screen s(std::make_shared<ScriptedEngine>(calls));
        QVERIFY(s.root);
        AppRouter &router = *s.stack->container->read(routerProvider);
        // Starts from a known place, so the change of location below can only come from the click.
        router.go(QStringLiteral("/home"));
        QCOMPARE(router.location(), QStringLiteral("/home"));
        s.fixture->clickAt(s.find(sel::home::selectedLocationCard));
        QTRY_COMPARE(router.location(), QStringLiteral("/locations"));
        QCOMPARE(router.branch(), 1);
    }

    // `status` is the name of the enum value as QML knows it, since the test pastes it into the
    // source it loads.
    void ruleSetsCardButton_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("missing") << "missing"
                                 << "Retry" << true;
        QTest::newRow("downloading") << "downloading"
                                     << "Downloading…" << false;
        QTest::newRow("error") << "error"
                               << "Retry" << true;
    }
    void ruleSetsCardButton()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        QmlFixture fixture;
        // The card is loaded alone, without a home stack. For the row "missing" the text ends in
        // RuleSets.RuleSetsStatus.missing.
        QQuickItem *card = fixture.load(
            QStringLiteral("RuleSetsStatusCard { width: 398; status: RuleSets.RuleSetsStatus.%1 }").arg(status));
        QVERIFY(card);
        // The signal belongs to a type made in QML, so it is given by its string signature.
        QSignalSpy retries(card, SIGNAL(retry()));
        QQuickItem *button = fixture.find(QStringLiteral("ruleSetsRetry"));
        QCOMPARE(button->property("label").toString(), label);
        QCOMPARE(button->isEnabled(), enabled);
        fixture.clickAt(button);
        fixture.settle();
        // The click is sent to a disabled button too: the "downloading" row must end with no
        // retry, the other two with exactly one.
        QCOMPARE(retries.size(), enabled ? 1 : 0);
    }

    void keyboardPressesThePowerButton()
    {
        auto calls = std::make_shared<QStringList>();
        auto engine = std::make_shared<ScriptedEngine>(calls);
        Screen s(engine);
        QVERIFY(s.root);
        QQuickItem *toggle = s.find(sel::home::connectionToggle);
        // Key events go to the window, which hands them to the item with active focus; without
        // this line the space key would not reach the button.
        toggle->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(s.fixture->window(), Qt::Key_Space);
        QTRY_COMPARE(calls->count(QStringLiteral("start")), 1);
    }
};

// The .moc include after it is needed because the Q_OBJECT class is declared in a .cpp file.
NORVA_TEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
