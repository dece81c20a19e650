// Renders every screen and dialog of the client in its main states, from
// runs against the local service stack, into PNG files of the window
// (430 x 860): scripts/screens.sh writes them to docs/screens/.
//
//     NORVA_SCREENS_DIR=docs/screens norva-screens screens
//
// Not a test: it fails only when a screen cannot be reached.

#include "backend/endpoint_actualizer.h"
#include "backend/subscription_profile.h"
#include "core/app_config.h"
#include "e2e/e2e_app.h"
#include "kit/fonts.h"
#include "sign_in/telegram_auth.h"
#include "split_tunnel/app_list.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;

namespace {

// An unset NORVA_SCREENS_DIR gives a "norva-screens" folder under the system's temporary folder.
// mkpath() also succeeds when the folder is already there, so shot() can ask for the path anew for
// each picture; a folder that cannot be made shows up there as a failed save.
QString outputFolder()
{
    const QString folder = qEnvironmentVariable("NORVA_SCREENS_DIR",
                                                QDir::temp().filePath(QStringLiteral("norva-screens")));
    QDir().mkpath(folder);
    return folder;
}

// Writes the window as `<name>.png` (24-bit: a 256-colour palette loses the
// dark background's tint), once no button shows its pressed look any more
// (the look outlasts a quick tap by its minimum press time) and the flags
// shown have arrived.
bool shot(E2eApp &app, const QString &name)
{
    // The item list is collected anew on every poll, because the page may create or drop items
    // while the wait handles events.
    const bool still = QTest::qWaitFor(
        [&]() {
            const QList<QQuickItem *> items = E2eApp::itemsUnder(app.window()->contentItem());
            // An item without a "latched" property yields an invalid QVariant, which reads as
            // false, so ordinary items do not hold up the wait. A flag counts as missing only
            // while its parent is visible; one inside a hidden parent may never load.
            return std::none_of(items.begin(), items.end(), [](QQuickItem *item) {
                return item->property("latched").toBool()
                       || (item->objectName() == sel::kit::flagImage && item->parentItem()
                           && item->parentItem()->isVisible() && !item->property("ready").toBool());
            });
        },
        10000);
    // A timeout only warns: the picture is still taken, and the return value depends on the save
    // and the size alone.
    if (!still)
        qWarning().noquote() << "a button still looks pressed or a flag is missing in" << name;
    // The condition above looks at properties, not at pixels; settle() makes the window draw that
    // state before it is grabbed.
    app.settle();
    const QImage image = app.grab().convertToFormat(QImage::Format_RGB888);
    const QString path = QDir(outputFolder()).filePath(name + QStringLiteral(".png"));
    // PNG is lossless, and Qt turns a low quality number into stronger compression, so 9 makes a
    // small file and not a worse picture. The size is compared after the save: a window of another
    // size leaves its file in the folder for a look, yet still fails the run.
    const bool saved = image.save(path, "PNG", 9) && image.size() == QSize(430, 860);
    if (!saved)
        qWarning().noquote() << "could not write" << path << image.size();
    return saved;
}

// Closes the dialog on top with its close control or Escape.
bool closeDialog(E2eApp &app, const QString &shown)
{
    // The key goes to the window, so the dialog on top must be the one that takes it. `shown`
    // names an item inside that dialog, and its disappearance is the proof of closing.
    app.key(Qt::Key_Escape);
    return app.waitHidden(shown, 3s);
}

} // namespace

// Every slot builds its own stack and client, so no state passes from one picture series to the
// next. The stack is declared before the app and is therefore destroyed after it. A failed QVERIFY
// leaves its slot at once: the later pictures of that slot are not written, while the other slots
// still run.
class Screens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The UI font from the client's own resources.
        QVERIFY(!registerAppFonts().isEmpty());
        // Test mode moves the standard data and settings paths to separate test folders, so a run
        // does not touch the profile of the user who starts it.
        QStandardPaths::setTestModeEnabled(true);
    }

    // One session from the splash to the sign-out question. The steps depend on their order: each
    // starts on the page, and with the connection state, that the one before left behind.
    void mainJourney()
    {
        DemoStack::Options stackOptions;
        // The login card must still be waiting when its picture is taken; the journey then leaves
        // it with the cancel button, not by a completed login.
        stackOptions.telegramPendingPolls = 1000;
        // The delay keeps the client in "Connecting" long enough for the wait and the picture
        // below to catch that state.
        stackOptions.tunnelConnectDelay = 1500ms;
        // The gateways answer pings: the locations screen shows their times.
        stackOptions.gatewayListeners = true;
        DemoStack stack(stackOptions);
        stack.start();
        E2eApp::Options options;
        // The value is JSON kept as a text, not a nested object. Its two domains fill the
        // split-tunnel page without any typing.
        options.settings["split_tunnel"] =
            R"({"enabled":true,"mode":"bypassVpn","domains":["example.org","203.0.113.7"],"apps":[],"ruleSets":["ru"]})";
        // This machine lists no Windows programs: the picker shows a few.
        QList<SplitApp> programs;
        // The second value is the lower-cased name with ".exe": "Discord" gives "discord.exe", on
        // which the lookup of "pickerApp_discord.exe" further down rests.
        for (const char *name : {"Chrome", "Discord", "Firefox", "Steam", "Telegram", "Zoom"})
            programs.append(
                SplitApp{QString::fromLatin1(name), QString::fromLatin1(name).toLower() + ".exe", std::nullopt});
        options.extra.push_back(installedAppsProvider.overrideWithValue(programs));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        // Taken right after the start with no wait for a page in between, since the client moves
        // on to "/auth" by itself.
        QVERIFY(shot(app, QStringLiteral("splash")));

        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
        QVERIFY(shot(app, QStringLiteral("sign-in")));
        // type() sends keys to the window, so the field needs the focus first.
        QVERIFY(app.click(sel::kit::fieldBox));
        app.type(QStringLiteral("NOT-A-KEY"));
        QVERIFY(app.click(sel::signIn::continueButton));
        QVERIFY(app.waitForVisibleText(QStringLiteral("Invalid access key")));
        QVERIFY(shot(app, QStringLiteral("sign-in-error")));

        QVERIFY(app.click(sel::signIn::telegramSignInButton));
        QVERIFY(app.waitShown(sel::signIn::telegramLoginCard));
        QVERIFY(shot(app, QStringLiteral("telegram-sign-in")));
        QVERIFY(app.click(sel::signIn::telegramCancelButton));
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));

        QVERIFY(app.click(sel::kit::fieldBox));
        // The refused key is still in the field. "NOT-A-KEY" has nine characters, so nine
        // backspaces empty it; with a different text above, this count must change too, or the
        // demo key would be appended to the rest.
        for (int i = 0; i < 9; ++i)
            app.key(Qt::Key_Backspace);
        app.type(QString::fromLatin1(DemoStack::kDemoAccessKey));
        app.key(Qt::Key_Return);
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        // Reaching "/home" does not yet mean that the location list has arrived; the name on the
        // card does.
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(shot(app, QStringLiteral("home-disconnected")));

        // The locations while disconnected, when gateway pings are measured.
        QVERIFY(app.click(QStringLiteral("navItem1")));
        QVERIFY(app.waitShown(QStringLiteral("locationGroup7")));
        QQuickItem *germany = app.find(QStringLiteral("locationGroup7"));
        // itemUnder() returns nullptr until the group has its signal item, hence the null check
        // before isVisible(). `germany` is a plain pointer and must stay alive through this wait
        // and the toggle click below.
        QVERIFY(QTest::qWaitFor(
            [germany]() {
                return E2eApp::itemUnder(germany, QStringLiteral("locationGroupSignal"))
                       && E2eApp::itemUnder(germany, QStringLiteral("locationGroupSignal"))->isVisible();
            },
            20000));
        QVERIFY(shot(app, QStringLiteral("locations")));
        // The toggles of all groups share one objectName, so the search starts at the group;
        // find() would give the first visible toggle of the page.
        QVERIFY(app.click(E2eApp::itemUnder(germany, sel::locations::locationGroupToggle)));
        // The United States: one gateway with its time, one that answers nothing.
        QQuickItem *unitedStates = app.find(QStringLiteral("locationGroup33"));
        QVERIFY(app.click(E2eApp::itemUnder(unitedStates, sel::locations::locationGroupToggle)));
        QVERIFY(app.waitShown(sel::locations::gatewayPing));
        QVERIFY(shot(app, QStringLiteral("locations-gateways")));
        QVERIFY(app.click(QStringLiteral("navItem0")));

        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connecting")));
        QVERIFY(shot(app, QStringLiteral("home-connecting")));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        // The exit address is a separate lookup that can finish after the status has changed, so
        // it gets its own wait.
        QVERIFY(app.waitText(sel::home::exitIpText, QString::fromLatin1(DemoStack::kExitIp)));
        // Waiting for the first second keeps the pictured timer off zero and near the same value
        // from run to run.
        QVERIFY(app.waitText(QStringLiteral("timer"), QStringLiteral("00:00:01")));
        QVERIFY(shot(app, QStringLiteral("home-connected")));

        QVERIFY(app.click(QStringLiteral("navItem2")));
        QVERIFY(app.waitShown(sel::splitTunnel::addDomainButton));
        QVERIFY(app.waitForVisibleText(QStringLiteral("example.org")));
        QVERIFY(shot(app, QStringLiteral("split-tunnel")));
        QVERIFY(app.click(sel::splitTunnel::addDomainButton));
        QVERIFY(app.waitShown(sel::splitTunnel::addDomainField));
        // Nothing clicks into the field here: the dialog has to be settled, with its field
        // focused, before the keys are sent.
        app.settle();
        app.type(QStringLiteral("news.example"));
        QVERIFY(shot(app, QStringLiteral("split-tunnel-add-domain")));
        QVERIFY(app.click(sel::splitTunnel::addDomainSubmit));
        QVERIFY(app.waitForVisibleText(QStringLiteral("Settings changed")));
        QVERIFY(shot(app, QStringLiteral("split-tunnel-restart-prompt")));
        // The prompt has to be gone before the next step, as it lies over the tabs that are
        // clicked next.
        QVERIFY(app.click(sel::kit::iconDialogTertiary));
        QVERIFY(app.waitHidden(sel::kit::iconDialogTertiary));

        QVERIFY(app.click(QStringLiteral("segment1")));
        QVERIFY(app.waitShown(sel::splitTunnel::addAppsButton));
        QVERIFY(app.click(sel::splitTunnel::addAppsButton));
        QVERIFY(app.waitForLocation(QStringLiteral("/app-picker")));
        QVERIFY(app.waitForVisibleText(QStringLiteral("Discord")));
        QVERIFY(app.click(app.find(QStringLiteral("pickerApp_discord.exe"))));
        QVERIFY(shot(app, QStringLiteral("app-picker")));
        QVERIFY(app.click(sel::splitTunnel::appPickerBack));
        QVERIFY(app.waitForLocation(QStringLiteral("/split-tunnel")));

        QVERIFY(app.click(QStringLiteral("navItem3")));
        QVERIFY(app.waitShown(sel::settings::dnsServerRow));
        QVERIFY(shot(app, QStringLiteral("settings")));
        QVERIFY(app.click(sel::settings::dnsServerRow));
        QVERIFY(app.waitShown(sel::settings::optionList));
        QVERIFY(shot(app, QStringLiteral("settings-dns")));
        // The DNS and the language dialog both use the name optionList. Without waiting for the
        // first to vanish, the wait for the second could be met by the first.
        QVERIFY(closeDialog(app, sel::settings::optionList));
        QVERIFY(app.click(sel::settings::languageRow));
        QVERIFY(app.waitShown(sel::settings::optionList));
        QVERIFY(shot(app, QStringLiteral("settings-language")));
        QVERIFY(closeDialog(app, sel::settings::optionList));
        QVERIFY(app.click(sel::settings::settingsSupportIcon));
        QVERIFY(app.waitShown(sel::settings::supportDialogBody));
        QVERIFY(shot(app, QStringLiteral("settings-support")));
        QVERIFY(closeDialog(app, sel::settings::supportDialogBody));
        QVERIFY(app.click(sel::shared::signOutButton));
        QVERIFY(app.waitShown(sel::settings::signOutConfirmation));
        QVERIFY(shot(app, QStringLiteral("settings-sign-out")));
        // Escape leaves the question unanswered, so the journey ends still signed in.
        QVERIFY(closeDialog(app, sel::settings::signOutConfirmation));
    }

    // The dialog appears without any click: the offer is switched on before the client starts, and
    // the client finds it during its own start.
    void updateOffer()
    {
        DemoStack::Options stackOptions;
        stackOptions.updateOffer = true;
        DemoStack stack(stackOptions);
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitShown(sel::update::updateDialog));
        QVERIFY(shot(app, QStringLiteral("update")));
    }

    // Only the client's account clock is moved; the stack serves its usual demo profile. The
    // override is a function evaluated on each call, so the shifted time keeps running.
    void subscriptionExpired()
    {
        DemoStack stack;
        stack.start();
        E2eApp::Options options = E2eApp::signedIn();
        // Two months on: the demo profile has run out.
        options.extra.push_back(accountClockProvider.overrideWithValue(
            std::function<QDateTime()>([]() { return QDateTime::currentDateTimeUtc().addDays(60); })));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitShown(sel::shell::subscriptionExpiredScreen));
        QVERIFY(shot(app, QStringLiteral("subscription-expired")));
    }

    // A key whose subscription has ended, signed in on the sign-in page: the
    // backend's 402 is all the client knows (no profile, so no renewal).
    void subscriptionExpiredAtSignIn()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack);
        QVERIFY(app.start());
        QVERIFY(app.signInWithAccessKey(QString::fromLatin1(DemoStack::kExpiredAccessKey)));
        QVERIFY(app.waitShown(sel::shell::subscriptionExpiredScreen));
        QVERIFY(shot(app, QStringLiteral("subscription-expired-at-sign-in")));
    }

    // Started while the tunnel service already runs the tunnel.
    void homeWithAnAdoptedTunnel()
    {
        DemoStack stack;
        stack.start();
        // Both values are set before the client exists, so its first question to the service
        // already finds them.
        stack.tunnelService().tunnelState = 2;
        // 3723 seconds are 1 hour, 2 minutes and 3 seconds, times 1000 for milliseconds: a
        // connection that would read 01:02:03 in the timer's format.
        stack.tunnelService().connectedSince = QDateTime::currentMSecsSinceEpoch() - 3723 * 1000;
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::exitIpText, QString::fromLatin1(DemoStack::kExitIp)));
        QVERIFY(shot(app, QStringLiteral("home-adopted-tunnel")));
    }

    // Started before the tunnel service has said whether a tunnel runs.
    void homeWhileChecking()
    {
        DemoStack stack;
        stack.start();
        // Held before the start, so the client's first question stays open and "Checking" lasts
        // until the picture is taken.
        stack.tunnelService().holdAnswers();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Checking")));
        QVERIFY(shot(app, QStringLiteral("home-checking")));
        stack.tunnelService().releaseAnswers();
    }

    // The backend lists no location at all.
    void emptyLocationList()
    {
        DemoStack stack;
        stack.start();
        // Replaced before the client starts, so it never receives the usual list. The envelope is
        // kept: the reply is a well-formed success with zero entries, not an error.
        stack.server().route(QStringLiteral("/api/v1/public/connection/list"), fakes::ScriptedReply::envelope("[]"));
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.click(QStringLiteral("navItem1")));
        QVERIFY(app.waitStill(QStringLiteral("locationsEmpty")));
        QVERIFY(shot(app, QStringLiteral("locations-empty")));
    }

    void backendUnreachable()
    {
        DemoStack stack;
        stack.start();
        // The stack still listens but its backend fails, unlike in retry(), where no connection is
        // made at all. The two cases lead to different screens.
        stack.setBackendFailing(true);
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitShown(sel::shell::backendUnreachableScreen));
        QVERIFY(shot(app, QStringLiteral("backend-unreachable")));
    }

    void retry()
    {
        DemoStack stack;
        stack.start();
        E2eApp::Options options = E2eApp::signedIn();
        // Nothing answers: neither the API host nor the relay.
        AppConfig config;
        config.env = AppEnvironment::prod;
        // Port 1 on loopback normally has no listener, so a connection is refused at once and the
        // start-up need not sit out a time limit.
        config.apiBaseUrl = QStringLiteral("https://localhost:1/api/v1/");
        config.ipCheckUrl = QStringLiteral("https://127.0.0.1:1");
        config.certificatePins = {stack.pin()};
        ActualizationSettings actualization;
        // The harness points the built-in relay at the running stack, so the relay must be
        // replaced along with the API host; otherwise the client would still find something that
        // answers.
        actualization.builtInSources = {
            RelaySource{QStringLiteral("image"), QStringLiteral("https://127.0.0.1:1/r.png")}};
        // Entries in `extra` win over the harness's own overrides, which is what lets these dead
        // addresses take the place of the stack's.
        options.extra.push_back(appConfigProvider.overrideWithValue(config));
        options.extra.push_back(actualizationSettingsProvider.overrideWithValue(actualization));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/retry"), 30s));
        QVERIFY(shot(app, QStringLiteral("retry")));
    }
};

NORVA_TEST_MAIN(Screens)
#include "screens.moc"
