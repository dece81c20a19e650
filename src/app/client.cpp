#include "app/client.h"

#include "app/app_logging.h"
#include "app/app_root.h"
#include "app/caption_wiring.h"
#include "app/tunnel_options.h"
#include "backend/access_key_store.h"
#include "backend/endpoint_actualizer.h"
#include "core/app_config.h"
#include "core/app_logger.h"
#include "core/async.h"
#include "core/client_environment.h"
#include "core/l10n/l10n.h"
#include "core/qml_bridge.h"
#include "core/redactor.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "desktop/window_controller.h"
#include "kit/fonts.h"
#include "kit/image_cache.h"
#include "platform/device_info.h"
#include "platform/secure_store.h"
#include "platform/shutdown_signals.h"
#include "shell/router_provider.h"
#include "update/update_installer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImageReader>
#include <QLibrary>
#include <QMessageBox>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <future>

namespace norva {

namespace {
bool isHeadless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Prints "first-frame <width>x<height>" once the window has drawn, when
// NORVA_REPORT_FIRST_FRAME is set: the smoke test and the start-up
// benchmark wait for this line.
void reportFirstFrame(QQuickWindow *window)
{
    if (!qEnvironmentVariableIsSet("NORVA_REPORT_FIRST_FRAME"))
        return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, connection]() {
        QObject::disconnect(*connection);
        std::printf("first-frame %dx%d\n", window->width(), window->height());
        std::fflush(stdout);
    });
}
// Prints "route-frame <location>" on the first frame drawn after the router
// reached each new location (the initial one included), when
// NORVA_REPORT_FIRST_FRAME is set: the start-up benchmark times the splash
// and the first interactive route by these lines.
void reportRouteFrames(QQuickWindow *window, AppRouter *router)
{
    if (!qEnvironmentVariableIsSet("NORVA_REPORT_FIRST_FRAME"))
        return;
    auto pending = std::make_shared<QString>(router->location());
    QObject::connect(router, &AppRouter::locationChanged, window, [window, router, pending]() {
        *pending = router->location();
        window->update();
    });
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [pending]() {
        if (pending->isEmpty())
            return;
        std::printf("route-frame %s\n", pending->toUtf8().constData());
        std::fflush(stdout);
        pending->clear();
    });
    window->update();
}

// The application fonts' registration, started by warmUpInBackground();
// waitForAppFonts() joins it before the first text is laid out.
std::shared_future<QString> &appFontsRegistration()
{
    static std::shared_future<QString> registration;
    return registration;
}

void waitForAppFonts()
{
    auto &registration = appFontsRegistration();
    if (!registration.valid())
        return;
    const QString fontFamily = registration.get();
    registration = {};
    if (!fontFamily.isEmpty())
        qCInfo(lcApp) << "UI font registered:" << fontFamily;
}

// Loads on pool threads, while the window's QML is built, what the first
// frames would otherwise wait for on this thread: the application fonts and
// the font database (fontconfig reads its settings; the first texts), the
// image format plugins (the logo, the caption icons), the TLS back-end
// with its settings (the splash's start-up task builds its HTTPS clients at
// once) and, on Linux, the keychain's Secret Service library. Each is thread-safe and loaded once per process; whichever thread
// comes first does the work and the other waits for it. The first window
// shows no text, so the fonts are joined only before the routed content.
void warmUpInBackground()
{
    auto fonts = std::make_shared<std::promise<QString>>();
    appFontsRegistration() = fonts->get_future().share();
    QThreadPool::globalInstance()->start([fonts]() {
        fonts->set_value(registerAppFonts());
        (void)QFontDatabase::families();
    });
    QThreadPool::globalInstance()->start([]() { (void)QImageReader::supportedImageFormats(); });
    QThreadPool::globalInstance()->start([]() { (void)QSslConfiguration::defaultConfiguration(); });
#ifdef Q_OS_LINUX
    // The keychain loads the Secret Service library (and GIO with it) on its
    // first job, the access key's read before the splash: binding it here,
    // on a pool thread, takes that off the main thread. The library stays
    // loaded (the keychain's own load finds it); without it nothing changes.
    QThreadPool::globalInstance()->start([]() { (void)QLibrary(QStringLiteral("secret-1"), 0).load(); });
#endif
}

// The dialog and toast hosts (Main.qml's `overlaysWanted`), the tray and the
// connectivity monitor are made once the window has drawn the routed
// content, or after `fallback` when it draws nothing (a hidden window).
void makeOverlaysAfterFirstFrame(QQuickWindow *window, AppRoot *root, std::chrono::milliseconds fallback)
{
    auto made = std::make_shared<bool>(false);
    QPointer<AppRoot> rootGuard(root);
    auto make = [window, made, rootGuard]() {
        if (*made)
            return;
        *made = true;
        window->setProperty("overlaysWanted", true);
        if (rootGuard) {
            rootGuard->makeTray();
            rootGuard->watchConnectivity();
        }
    };
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, make, connection]() {
        QObject::disconnect(*connection);
        // Out of the frame's own delivery.
        QTimer::singleShot(0, window, make);
    });
    QTimer::singleShot(fallback, window, make);
    window->update();
}
} // namespace

Client::Client(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    if (!ImageCache::hasInstalledInstance()) {
        m_imageCache = ImageCache::makeDefault();
        ImageCache::setInstance(m_imageCache.get());
    }
}

Client::~Client()
{
    // The root and the container go before the window and engine they use.
    m_root.reset();
    if (qmlContainer() == m_container.get())
        setQmlContainer(nullptr);
    m_container.reset();
}

void Client::loadWindow()
{
    // Before the window's first item: the covered content pane and the
    // access-key field get the kit's interfaces even with a screen reader
    // on from the start.
    installAccessibleInterfaces();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/Norva/Screens/Main.qml")));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!m_window)
        throw std::runtime_error("the main window could not be created");
}

void Client::showWindow()
{
    if (m_placeholderTimer)
        m_placeholderTimer->stop();
    setUpWindow(m_window, *m_windowEvents);
}

QString Client::startFailureMessage() const
{
    const std::optional<LocaleId> chosen = m_settings ? readLocaleOverride(*m_settings) : std::nullopt;
    return l10nForOverride(chosen, platformPreferredLocales()).couldNotStartApp();
}

QCoro::Task<> Client::start()
{
    try {
        co_await runSteps();
    } catch (...) {
        // A failed start shows no window, not even later.
        if (m_placeholderTimer)
            m_placeholderTimer->stop();
        throw;
    }
}

QCoro::Task<> Client::runSteps()
{
    // The window first. It is shown with its first content (the splash,
    // below) so that its first frame is the splash; a start-up slower than
    // `placeholderAfter` shows it sooner, with the placeholder logo.
    loadWindow();
    m_windowEvents = std::make_unique<WindowEvents>();
    m_windowController = std::make_unique<AppWindowController>(m_window,
                                                               [](int code) { QCoreApplication::exit(code); });
    // The tray set-up (AppRoot) registers what a close request does.
    connectCaptionBar(m_window->findChild<QObject *>(QStringLiteral("captionBar")), m_windowController.get());
    reportFirstFrame(m_window);
    m_placeholderTimer = new QTimer(m_window);
    m_placeholderTimer->setSingleShot(true);
    connect(m_placeholderTimer, &QTimer::timeout, this, [this]() { showWindow(); });
    m_placeholderTimer->start(m_options.placeholderAfter);

    std::shared_ptr<SettingsStore> settings;
    if (m_options.preferences) {
        SettingsStoreLoader loader(m_options.preferences);
        settings = co_await loader.load();
    } else {
        settings = co_await createSettingsStore();
    }
    m_settings = settings;

    // The protected store, then the access key read from it (signed out
    // when it cannot be read).
    std::shared_ptr<SecureStore> secureStore = m_options.secureStore ? m_options.secureStore : createSecureStore();
    const std::shared_ptr<AccessKeyStore> accessKeys = co_await loadAccessKeyAtStart(secureStore);

    const platform::DeviceInfo &device = m_options.deviceInfo ? *m_options.deviceInfo : platform::deviceInfo();
    const ClientEnvironment environment = co_await loadClientEnvironment(*settings, device);

    std::vector<Override> overrides{
        appConfigProvider.overrideWithValue(builtInAppConfig()),
        settingsStoreProvider.overrideWithValue(settings),
        secureStoreProvider.overrideWithValue(secureStore),
        accessKeyStoreProvider.overrideWithValue(accessKeys),
        clientEnvironmentProvider.overrideWithValue(environment),
        // The window listener and controller made above, for the tray.
        windowEventsProvider.overrideWithValue(m_windowEvents.get()),
        appWindowControllerProvider.overrideWithValue(m_windowController.get()),
        // What the splash screen runs: the remote configuration refresh.
        startupTaskProvider.overrideWith([](Ref ref) -> StartupTask {
            return [container = &ref.container()]() { return actualizationStartupTask(*container); };
        }),
        // The engine reads the user's tunnel options from later areas.
        tunnelOptionsProvider.overrideWith([](Ref ref) { return tunnelOptionsReader(ref.container()); }),
        // A started installer replaces the client: quit as the tray's Quit does.
        // The controller may be gone by the time a late launch reports.
        updateInstallerProvider.overrideWith([controller = QPointer(m_windowController.get())](Ref ref) {
            return std::make_shared<UpdateInstaller>(ref.read(updateLauncherProvider), defaultInstallerDirectory(),
                                                     [controller]() {
                                                         if (controller)
                                                             controller->quitApp();
                                                     });
        }),
    };
    for (Override &extra : m_options.overrides)
        overrides.push_back(std::move(extra));
    m_options.overrides.clear();
    m_container = std::make_unique<ProviderContainer>(std::move(overrides));
    // The values of the settings declared sensitive (the device id) are
    // masked in every log line, those that waited since launch included.
    maskSensitiveSettings(*settings, m_container->read(redactorProvider));
    // Qt's messages (and those that waited since launch) go to the app log.
    if (m_options.logRouter)
        m_options.logRouter->attach(m_container->read(appLoggerProvider));
    // QML singletons serve from this container from now on.
    setQmlContainer(m_container.get());
    // The routed pages show text: the application fonts are in by now.
    waitForAppFonts();
    m_root = std::make_unique<AppRoot>(*m_container, m_window);
    reportRouteFrames(m_window, m_container->read(routerProvider));
    showWindow();
    makeOverlaysAfterFirstFrame(m_window, m_root.get(), m_options.overlaysAfter);
    qCInfo(lcApp) << "started" << environment.appVersion;
}

int runClient(int argc, char **argv)
{
    // Every Qt message goes to the in-memory app log, none to the console.
    LogMessageRouter logRouter;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Norva"));
    QApplication::setApplicationName(QStringLiteral("Norva Zorudir"));
    QApplication::setApplicationVersion(packageVersion());
    // Closing the window hides it; the client lives on in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    // A local demo build trusts its stack's certificate authority; others
    // trust the system's alone.
    installBuildTrustAnchors();
    if (isHeadless())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    warmUpInBackground();

    Client::Options options;
    options.logRouter = &logRouter;
    Client client(options);
    platform::watchTerminationRequests(&client, [&client]() {
        if (client.windowController())
            client.windowController()->quitApp();
        else
            QCoreApplication::exit(0);
    });

    spawnDetached(QStringLiteral("client start-up"), [&client]() -> QCoro::Task<> {
        try {
            co_await client.start();
        } catch (...) {
            const QString cause = describeException(std::current_exception());
            qCCritical(lcApp).noquote() << "start-up failed:" << cause;
            // The log lives in memory only and dies with the process: the one
            // report that outlives it is this line.
            std::fprintf(stderr, "norva-zorudir: start-up failed: %s\n", cause.toLocal8Bit().constData());
            std::fflush(stderr);
            if (client.window())
                client.window()->hide();
            if (!isHeadless()) {
                // The cause is the developer's, in English: it stays in the log.
                QMessageBox::critical(nullptr, QStringLiteral("Norva Zorudir"), client.startFailureMessage());
            }
            // exit() before the loop runs would be lost: queue it.
            QTimer::singleShot(0, qApp, []() { QCoreApplication::exit(1); });
        }
    });

    const int code = app.exec();
    // Work still running on the pool threads (the warm-up above registers
    // fonts in the application's font database) must end while the
    // application exists: its destructor tears the font database and the
    // platform plugin down before it waits for the pool. A start-up that
    // fails at once quits before the warm-up is done.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}

} // namespace norva
