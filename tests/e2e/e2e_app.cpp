/*
 * Runs the client inside the test process against a demo stack and drives it through its window as
 * a user would. The constructor prepares the TLS trust, the environment, the stores and the
 * provider overrides, start() brings the client up, and the destructor puts the process-wide
 * settings back. The other methods find items by object name, wait for them to be shown or at
 * rest, and send mouse and key events. Waits run the event loop, because the client lives on the
 * same thread, and the failing ones mostly log what was found instead.
 */
#include "e2e/e2e_app.h"
#include "support/selectors.h"

#include "backend/access_key_store.h"
#include "backend/api_client.h"
#include "backend/endpoint_actualizer.h"
#include "core/app_config.h"
#include "core/app_logger.h"
#include "core/external_link.h"
#include "core/l10n/l10n.h"
#include "core/log_export.h"
#include "core/router.h"
#include "core/startup_providers.h"
#include "desktop/tray.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_providers.h"
#include "shell/router_provider.h"
#include "split_tunnel/app_list.h"
#include "support/qml_fixture.h"
#include "support/qml_warnings.h"
#include "support/test_support.h"
#include "update/update_installer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace norva::test {

namespace {

// An item's opacity is its own value and does not reflect its parents', so every ancestor has to
// be checked. A null item passes, hence callers test their pointer first.
bool shownInTree(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0.0)
            return false;
    }
    return true;
}

// Depth first, a parent before its children, and the first match wins. With visibleOnly a hidden
// or fully transparent item cuts off its whole subtree, so a match is shown through all its
// ancestors.
QQuickItem *search(QQuickItem *item, const QString &name, bool visibleOnly)
{
    if (!item || (visibleOnly && (!item->isVisible() || item->opacity() <= 0.0)))
        return nullptr;
    if (item->objectName() == name)
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = search(child, name, visibleOnly))
            return found;
    }
    return nullptr;
}

// Takes any item with a non-empty "text" property, whatever its type, in the order of the item
// tree. Hidden and transparent branches are left out whole.
void collectTexts(QQuickItem *item, QStringList &out)
{
    if (!item || !item->isVisible() || item->opacity() <= 0.0)
        return;
    const QVariant text = item->property("text");
    if (text.isValid() && text.canConvert<QString>() && !text.toString().isEmpty())
        out.append(text.toString());
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collectTexts(child, out);
}

// The check runs repeatedly with the event loop turning in between, so it may see items come and
// go from one call to the next.
template<typename Check>
bool waitFor(Check check, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(check, int(timeout.count()));
}

} // namespace

// Long limits, so that a slow machine does not turn a working connection into a timeout. A test
// that is about the timeouts themselves sets clientLimits and keeps the client's own.
E2eApp::Limits E2eApp::busyMachineLimits()
{
    using namespace std::chrono_literals;
    Limits limits;
    limits.probes.connectTimeout = 30s;
    limits.probes.headerTimeout = 30s;
    limits.probes.drainLimit = 30s;
    limits.probes.idleTimeout = 30s;
    limits.probes.bodyTimeLimit = 60s;
    limits.splash = SplashTiming{800ms, 120s, {}};
    limits.apiConnect = 30s;
    limits.apiReceive = 30s;
    limits.ipCheck.connectTimeout = 30s;
    limits.ipCheck.responseTimeout = 30s;
    limits.ipCheck.bodyTimeout = 30s;
    limits.tunnelConnect = 60s;
    limits.serviceSocket = 30s;
    limits.serviceHello = 30s;
    limits.serviceStatus = 120s;
    limits.gatewayPing = 30s;
    return limits;
}

E2eApp::StackAddresses E2eApp::addressesOf(const fakes::DemoStack &stack)
{
    return {stack.apiBaseUrl(), stack.ipCheckUrl(), stack.pin(), stack.relayUrl(), stack.ca(), stack.programDataRoot()};
}

// The TLS default is changed before the settings below are built, because they pick up the default
// configuration as it stands then. The process-wide values changed here are saved first for the
// destructor.
E2eApp::E2eApp(const StackAddresses &stack, Options options)
{
    // The demo build's one extra trust anchor, for this process.
    m_previousTls = QSslConfiguration::defaultConfiguration();
    QSslConfiguration tls = m_previousTls;
    tls.addCaCertificate(stack.ca);
    QSslConfiguration::setDefaultConfiguration(tls);
    // qgetenv gives an empty value for an unset variable too, so whether it was set is remembered
    // separately.
    m_hadProgramData = qEnvironmentVariableIsSet("ProgramData");
    m_previousProgramData = qgetenv("ProgramData");
    qputenv("ProgramData", stack.programDataRoot.toLocal8Bit());

    if (options.storedKey)
        secure->values.insert(QString::fromLatin1(kAccessKeyEntry), *options.storedKey);
    preferences->values = options.settings;

    AppConfig config;
    config.env = AppEnvironment::prod;
    config.apiBaseUrl = stack.apiBaseUrl;
    config.ipCheckUrl = stack.ipCheckUrl;
    config.certificatePins = {stack.pin};
    ActualizationSettings actualization;
    actualization.builtInSources = {RelaySource{QStringLiteral("image"), stack.relayUrl}};
    const Limits limits = busyMachineLimits();
    if (!options.clientLimits) {
        // The default TLS configuration trusts the stack's authority by now.
        const QSslConfiguration ssl = actualization.probes.ssl;
        // This replaces the whole struct, including its TLS configuration, which is why that was
        // copied out and is put back next.
        actualization.probes = limits.probes;
        actualization.probes.ssl = ssl;
    }

    Client::Options client;
    if (options.appLog) {
        // The client gets a plain pointer, so the router stays owned here and has to outlive the
        // client.
        m_logRouter = std::make_unique<LogMessageRouter>();
        client.logRouter = m_logRouter.get();
    }
    client.preferences = preferences;
    client.secureStore = secure;
    client.overrides = {
        appConfigProvider.overrideWithValue(config),
        actualizationSettingsProvider.overrideWithValue(actualization),
        linkOpenerProvider.overrideWithValue(std::static_pointer_cast<platform::LinkOpener>(links)),
        trayIconProvider.overrideWithValue(std::static_pointer_cast<platform::TrayIcon>(tray)),
        fileSharerProvider.overrideWithValue(std::static_pointer_cast<platform::FileSharer>(sharer)),
        updateLauncherProvider.overrideWithValue(std::static_pointer_cast<platform::UpdateLauncher>(launcher)),
        platformLocalesProvider.overrideWithValue(
            [locale = options.locale]() { return QList<LocaleId>{LocaleId::parse(locale)}; }),
    };
    // Each group of limits reaches its part of the client through a provider override. Without
    // this block those parts run with their own defaults.
    if (!options.clientLimits) {
        ApiTransportSettings transport;
        transport.connectTimeout = limits.apiConnect;
        transport.receiveTimeout = limits.apiReceive;
        ZorudirionTimings timings;
        timings.connectTimeout = limits.tunnelConnect;
        DaemonClientOptions service;
        service.socketTimeout = limits.serviceSocket;
        service.helloTimeout = limits.serviceHello;
        service.statusTimeout = limits.serviceStatus;
        client.overrides.push_back(splashTimingProvider.overrideWithValue(limits.splash));
        client.overrides.push_back(apiTransportSettingsProvider.overrideWithValue(transport));
        client.overrides.push_back(ipLookupProvider.overrideWithValue(
            std::static_pointer_cast<IpLookupService>(std::make_shared<HttpIpLookupService>(limits.ipCheck))));
        client.overrides.push_back(zorudirionTimingsProvider.overrideWithValue(timings));
        client.overrides.push_back(daemonClientLimitsProvider.overrideWithValue(service));
    }
    for (Override &extra : options.extra)
        client.overrides.push_back(std::move(extra));
    test::failOnQmlWarnings();
    m_client = std::make_unique<Client>(std::move(client));
}

// The client goes first, while the log router, trust anchor and environment it was started with
// are still in place. Only after its remaining tasks have been flushed are the router dropped and
// the process settings restored.
E2eApp::~E2eApp()
{
    m_client.reset();
    // The tunnel engine closes its connection in a task of its own.
    flushEvents();
    m_logRouter.reset();
    QSslConfiguration::setDefaultConfiguration(m_previousTls);
    if (m_hadProgramData)
        qputenv("ProgramData", m_previousProgramData);
    else
        qunsetenv("ProgramData");
}

// A failed start is logged and returned as false, so the exception does not leave the test
// function. True means that the window is exposed, not only created.
bool E2eApp::start()
{
    try {
        runTask(m_client->start(), kPatience);
    } catch (const std::exception &error) {
        qWarning() << "the client did not start:" << error.what();
        return false;
    }
    // The window is shown on a later turn of the loop.
    return waitFor([this]() { return m_client->window() && m_client->window()->isExposed(); }, kPatience);
}

ProviderContainer &E2eApp::container()
{
    return *m_client->container();
}

QQuickWindow *E2eApp::window() const
{
    return m_client->window();
}

QString E2eApp::location()
{
    return container().read(routerProvider)->location();
}

bool E2eApp::waitForLocation(const QString &wanted, std::chrono::milliseconds timeout)
{
    const bool reached = waitFor([&]() { return location() == wanted; }, timeout);
    if (!reached)
        qWarning().noquote() << "location is" << location() << "not" << wanted;
    return reached;
}

// Only an item that is shown counts, so null can mean hidden as well as missing. findAny() tells
// the two apart.
QQuickItem *E2eApp::find(const QString &name) const
{
    return window() ? search(window()->contentItem(), name, true) : nullptr;
}

QQuickItem *E2eApp::findAny(const QString &name) const
{
    return window() ? search(window()->contentItem(), name, false) : nullptr;
}

bool E2eApp::waitShown(const QString &name, std::chrono::milliseconds timeout)
{
    const bool shown = waitFor([&]() { return find(name) != nullptr; }, timeout);
    if (!shown)
        qWarning().noquote() << name << "is not shown; at" << m_client->container()->read(routerProvider)->location();
    return shown;
}

bool E2eApp::waitHidden(const QString &name, std::chrono::milliseconds timeout)
{
    return waitFor([&]() { return find(name) == nullptr; }, timeout);
}

// Both waits share one deadline. With a timeout of 10 s and an item that appears after 4 s, about
// 6 s remain for it to come to rest.
bool E2eApp::waitStill(const QString &name, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    if (!waitShown(name, timeout))
        return false;
    return waitStill(find(name), std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
}

// At rest means the same scene rectangle in four grabs running, with its centre inside the window.
// The first grab sets the count to 0 and three equal ones bring it to 3; any movement starts it
// again at 0. This keeps a click from being aimed at an item that is still sliding or scrolled out
// of view.
bool E2eApp::waitStill(QQuickItem *item, std::chrono::milliseconds timeout)
{
    if (!item)
        return false;
    // The wait runs the event loop, which may delete the item. The guarded pointer then turns null
    // instead of dangling.
    const QPointer<QQuickItem> guard(item);
    const QRectF window(QPointF(0, 0), QSizeF(this->window()->size()));
    QRectF last;
    int sameFrames = 0;
    const bool still = waitFor(
        [&]() {
            if (!guard || !shownInTree(guard))
                return false;
            this->window()->grabWindow(); // lets positioners and layouts place it
            const QRectF now = guard->mapRectToScene(QRectF(0, 0, guard->width(), guard->height()));
            sameFrames = now == last ? sameFrames + 1 : 0;
            last = now;
            return sameFrames >= 3 && window.contains(now.center());
        },
        timeout);
    if (!still)
        qWarning().noquote() << (guard ? guard->objectName() : QStringLiteral("(gone)")) << "did not come to rest at"
                             << last;
    return still;
}

// An item that is not shown gives an empty string, the same as one with empty text. Waiting for an
// empty text is therefore met by either.
QString E2eApp::text(const QString &name) const
{
    QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QString();
}

bool E2eApp::waitText(const QString &name, const QString &expected, std::chrono::milliseconds timeout)
{
    const bool matched = waitFor([&]() { return text(name) == expected; }, timeout);
    if (!matched)
        qWarning().noquote() << name << "shows" << text(name) << "not" << expected;
    return matched;
}

// Clicking the field gives it the focus that the typed keys need. True means that the button was
// clicked; the outcome of the sign-in is for the caller to wait for.
bool E2eApp::signInWithAccessKey(const QString &key)
{
    if (!waitForLocation(QStringLiteral("/auth")) || !waitStill(sel::signIn::accessKeyField)
        || !click(sel::signIn::accessKeyField))
        return false;
    type(key);
    return click(sel::signIn::continueButton);
}

// The steps run in order and stop at the first that fails. Each waits for its page or control, and
// the segment and the button must be at rest before they are clicked.
bool E2eApp::openAppPicker()
{
    return click(QStringLiteral("navItem2")) && waitForLocation(QStringLiteral("/split-tunnel"))
           && waitStill(QStringLiteral("segment1")) && click(QStringLiteral("segment1"))
           && waitStill(sel::splitTunnel::addAppsButton) && click(sel::splitTunnel::addAppsButton)
           && waitForLocation(QStringLiteral("/app-picker"));
}

// The constructor puts this key into the secure store before the client is created, so the client
// finds it there at start.
E2eApp::Options E2eApp::signedIn()
{
    Options options;
    options.storedKey = QString::fromLatin1(fakes::DemoStack::kDemoAccessKey);
    return options;
}

// chosenApps is placed in the JSON as it is, so it must be a complete array: "[]" gives "apps":[]
// in the stored setting. With an empty running list the provider of installed apps is not
// overridden.
E2eApp::Options E2eApp::splitTunnelOn(const QList<SplitApp> &running, const char *chosenApps)
{
    Options options = signedIn();
    options.settings["split_tunnel"] = std::string(R"({"enabled":true,"mode":"bypassVpn","domains":[],"apps":)")
                                       + chosenApps + R"(,"ruleSets":[]})";
    if (!running.isEmpty())
        options.extra.push_back(installedAppsProvider.overrideWithValue(running));
    return options;
}

// Lists descendants without the item itself, each child followed by its own subtree. Hidden items
// are included, and the item must not be null.
QList<QQuickItem *> E2eApp::itemsUnder(QQuickItem *item)
{
    QList<QQuickItem *> out;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        out.append(child);
        out.append(itemsUnder(child));
    }
    return out;
}

QQuickItem *E2eApp::itemUnder(QQuickItem *item, const QString &name)
{
    const auto items = itemsUnder(item);
    for (QQuickItem *child : items) {
        if (child->objectName() == name)
            return child;
    }
    return nullptr;
}

QStringList E2eApp::visibleTexts() const
{
    QStringList out;
    if (window())
        collectTexts(window()->contentItem(), out);
    return out;
}

bool E2eApp::waitForVisibleText(const QString &wanted, std::chrono::milliseconds timeout)
{
    const bool shown = waitFor([&]() { return visibleTexts().contains(wanted); }, timeout);
    if (!shown)
        qWarning().noquote() << wanted << "is not among" << visibleTexts();
    return shown;
}

bool E2eApp::click(const QString &name)
{
    // A control the last step asked for (a page the router is opening, a
    // dialog on its way) may come a few frames later on a busy machine.
    if (!waitShown(name))
        return false;
    return click(find(name));
}

// Waits until the item is shown and enabled, then presses and releases at its centre. The events
// go to the window at that point, so an item lying on top would receive them instead.
bool E2eApp::click(QQuickItem *item)
{
    if (!item)
        return false;
    const QPointer<QQuickItem> guard(item);
    // Positioners and layouts place their children when the window is
    // polished, just before it draws: draw it, so that the point aimed at is
    // where the item is now.
    const bool ready = waitFor(
        [&]() {
            window()->grabWindow();
            return guard && shownInTree(guard) && guard->isEnabled();
        },
        kPatience);
    if (!ready) {
        qWarning().noquote() << (guard ? guard->objectName() : QStringLiteral("(gone)"))
                             << "is not shown and enabled to click";
        return false;
    }
    // For a 100 by 40 item placed unscaled at (20, 10) in the scene, the centre (50, 20) maps to
    // (70, 30). No events run between the last check and this line, so the item is still alive.
    const QPoint point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    // As a hand does it: the view sees the press before the release.
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, point);
    waitForFrame(window());
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, point);
    waitForFrame(window());
    return true;
}

// Keys go to the window and so to whatever has the focus, which the caller must have set. Each
// character is sent as Latin-1, so the text has to stay within that set.
void E2eApp::type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window(), c.toLatin1());
    QCoreApplication::processEvents();
}

void E2eApp::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window(), key, modifiers);
    QCoreApplication::processEvents();
}

// Runs pending work first, so that the frame waited for includes its changes. A missing frame is
// only logged, not treated as a failure.
void E2eApp::settle()
{
    flushEvents();
    if (!waitForFrame(window()))
        qWarning() << "the window drew no frame";
}

QImage E2eApp::grab()
{
    settle();
    return window()->grabWindow();
}

// No entry and an entry with an empty value are told apart: only the first gives nullopt.
std::optional<QString> E2eApp::storedKey() const
{
    const QString entry = QString::fromLatin1(kAccessKeyEntry);
    return secure->values.contains(entry) ? std::optional<QString>(secure->values.value(entry)) : std::nullopt;
}

} // namespace norva::test
