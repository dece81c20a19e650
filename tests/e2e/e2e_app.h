#pragma once
// The real client, in-process and headless, against a DemoStack on loopback:
// the start-up of norva-zorudir (Client: Main.qml, the application root, every
// real provider) with only these differences from a demo build:
//
// - the built-in configuration (API host, IP lookup, pin) and the built-in
//   relay name the stack, as a demo build's build-time settings would;
// - the stack's certificate authority is added to this process's default
//   TLS configuration (a demo build's one extra trust anchor) while the app
//   lives;
// - "ProgramData" names the stack's program-data folder (the tunnel service's
//   endpoint.json);
// - settings and the protected store live in memory (`preferences`,
//   `secure`), links and the tray icon are recorded, not opened or shown;
//   so are shared log files and launched update installers (`sharer`,
//   `launcher`).
//
//     DemoStack stack; stack.start();
//     E2eApp app(stack);                           // an empty profile
//     app.start();                                 // Client::start()
//     QVERIFY(app.waitForLocation("/auth"));
//     app.click(sel::signIn::accessKeyField); app.type(DemoStack::kDemoAccessKey);
//     app.click(sel::signIn::continueButton);
//     QVERIFY(app.waitForLocation("/home"));
//
// Items are found by objectName among the visible ones; click() presses the
// mouse at the item's centre, type() and key() send key events to the window.
//
// The client under test runs with time limits that a busy machine meets
// (`busyMachineLimits()`): a suite beside parallel builds starves the stack
// and the client for seconds at a time, and a journey must not depend on how
// fast the machine is. A test about a limit asks for the client's own ones
// (`Options::clientLimits`).

#include "app/client.h"
#include "backend/probes.h"
#include "core/provider.h"
#include "fakes/demo_stack.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "fakes/recording_file_sharer.h"
#include "fakes/recording_link_opener.h"
#include "fakes/recording_tray_icon.h"
#include "fakes/recording_update_launcher.h"
#include "home/exit_ip.h"
#include "shell/splash.h"
#include "support/selectors.h"

#include <QImage>
#include <QQuickItem>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace norva {
class LogMessageRouter;
struct SplitApp;
} // namespace norva

namespace norva::test {

class E2eApp {
public:
    // How long the harness's waits wait for a state by default: a journey
    // step on a starved machine, not a limit of the client.
    static constexpr std::chrono::milliseconds kPatience{60000};

    struct Options {
        // The protected store holds this access key at start (signed in).
        std::optional<QString> storedKey;
        // The settings file's values at start (empty: a first start).
        OrderedJson settings = OrderedJson::object();
        // The platform's locale.
        QString locale = QStringLiteral("en_US");
        // Qt's messages go to the app log, as in the real process (for a log
        // export); they then no longer reach the test's output.
        bool appLog = false;
        // The client's own time limits (the probes', the splash's, the API
        // client's, ...) instead of busyMachineLimits(): for a test about a
        // limit.
        bool clientLimits = false;
        // More overrides (they win over the harness's own).
        std::vector<Override> extra;
    };

    // The limits the harness gives the client unless Options::clientLimits:
    // each far above what the stack needs on a quiet machine.
    struct Limits {
        // The relay fetches' and heartbeats' time limits.
        ProbeSettings probes;
        SplashTiming splash;
        std::chrono::milliseconds apiConnect{0};
        std::chrono::milliseconds apiReceive{0};
        IpCheckLimits ipCheck;
        std::chrono::milliseconds tunnelConnect{0};
        // The tunnel-service client's: opening its port, the hello, a status.
        std::chrono::milliseconds serviceSocket{0};
        std::chrono::milliseconds serviceHello{0};
        std::chrono::milliseconds serviceStatus{0};
        // For a gateway ping's probe (fakes::LoopbackProbe::timeLimit).
        std::chrono::milliseconds gatewayPing{0};
    };
    static Limits busyMachineLimits();

    // Where the client finds the stack: an in-process DemoStack's, or those a
    // stack in another process printed (bench_memory).
    struct StackAddresses {
        QString apiBaseUrl;
        QString ipCheckUrl;
        QString pin;
        QString relayUrl;
        QSslCertificate ca;
        QString programDataRoot;
    };
    static StackAddresses addressesOf(const fakes::DemoStack &stack);

    explicit E2eApp(fakes::DemoStack &stack) : E2eApp(stack, Options()) {}
    // A start with the stack's demo key already in the protected store.
    static Options signedIn();
    // Signed in with split tunnelling on (bypass the VPN), `chosenApps` the
    // settings' list of apps (JSON), and `running` as the platform's
    // listing of running apps (empty: the platform's own listing).
    static Options splitTunnelOn(const QList<SplitApp> &running = {}, const char *chosenApps = "[]");
    E2eApp(fakes::DemoStack &stack, Options options) : E2eApp(addressesOf(stack), std::move(options)) {}
    E2eApp(const StackAddresses &stack, Options options);
    ~E2eApp();
    E2eApp(const E2eApp &) = delete;
    E2eApp &operator=(const E2eApp &) = delete;

    // Runs the client's start-up; false (with a warning) when it failed.
    bool start();

    Client &client() { return *m_client; }
    ProviderContainer &container();
    QQuickWindow *window() const;
    // The router's location ("/splash", "/auth", "/home", ...).
    QString location();
    bool waitForLocation(const QString &location, std::chrono::milliseconds timeout = kPatience);

    // The first visible item named `name` (visible itself and all its
    // ancestors); nullptr when none is.
    QQuickItem *find(const QString &name) const;
    // The first item named `name`, visible or not.
    QQuickItem *findAny(const QString &name) const;
    bool waitShown(const QString &name, std::chrono::milliseconds timeout = kPatience);
    bool waitHidden(const QString &name, std::chrono::milliseconds timeout = kPatience);
    // Waits until `name` (or `item`) is shown, inside the window and no
    // longer moving (a dialog sliding in, a list opening), so that a click
    // lands on it.
    bool waitStill(const QString &name, std::chrono::milliseconds timeout = kPatience);
    bool waitStill(QQuickItem *item, std::chrono::milliseconds timeout = kPatience);
    // The "text" property of the visible item `name`; empty when none.
    QString text(const QString &name) const;
    // Waits until text(name) equals `expected`.
    bool waitText(const QString &name, const QString &expected, std::chrono::milliseconds timeout = kPatience);
    // Every text drawn now (each visible item's "text"), for "is it shown".
    QStringList visibleTexts() const;
    // The items drawn inside `item` (its visual descendants), in tree order,
    // and the first of them named `name`.
    static QList<QQuickItem *> itemsUnder(QQuickItem *item);
    static QQuickItem *itemUnder(QQuickItem *item, const QString &name);
    bool waitForVisibleText(const QString &text, std::chrono::milliseconds timeout = kPatience);

    // Input on the real controls. click() waits until the item is shown
    // and enabled, and fails the check (returns false) when it does not get
    // there within kPatience.
    bool click(const QString &name);
    bool click(QQuickItem *item);
    void type(const QString &text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // On the sign-in page ("/auth"): types `key` into the access-key field
    // and presses "Continue"; false when the page or a control is not there.
    bool signInWithAccessKey(const QString &key);
    // Signed in: from the navigation to the Routing page's apps tab and on
    // to the app picker; false when a step is not reached.
    bool openAppPicker();

    // Handles what is queued and waits until the window has drawn it
    // (transitions take no time under test).
    void settle();
    QImage grab();

    // What the client stored.
    std::shared_ptr<fakes::MemoryPreferences> preferences = std::make_shared<fakes::MemoryPreferences>();
    std::shared_ptr<fakes::MemorySecureStore> secure = std::make_shared<fakes::MemorySecureStore>();
    std::shared_ptr<fakes::RecordingLinkOpener> links = std::make_shared<fakes::RecordingLinkOpener>();
    std::shared_ptr<fakes::RecordingTrayIcon> tray = std::make_shared<fakes::RecordingTrayIcon>();
    // Exported logs are handed here, update installers launched here.
    std::shared_ptr<fakes::RecordingFileSharer> sharer = std::make_shared<fakes::RecordingFileSharer>();
    std::shared_ptr<fakes::RecordingUpdateLauncher> launcher = std::make_shared<fakes::RecordingUpdateLauncher>();
    // The stored access key; none when the store holds none.
    std::optional<QString> storedKey() const;

private:
    std::unique_ptr<LogMessageRouter> m_logRouter;
    std::unique_ptr<Client> m_client;
    QSslConfiguration m_previousTls;
    QByteArray m_previousProgramData;
    bool m_hadProgramData = false;
};

// E2eApp::kPatience for QTest's waits.
inline constexpr int kPatienceMs = int(E2eApp::kPatience.count());

} // namespace norva::test
