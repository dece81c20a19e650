#include "app/app_root.h"

#include "backend/endpoint_actualizer.h"
#include "backend/router_provider.h"
#include "backend/subscription_profile.h"
#include "core/app_logger.h"
#include "core/l10n/l10n.h"
#include "desktop/tray.h"
#include "engine/server_locations.h"
#include "engine/vpn_engine.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_controller.h"

#include <QQuickWindow>
#include <QUrl>

namespace norva {

LogLevel logLevelFor(EngineLogLevel level)
{
    switch (level) {
    case EngineLogLevel::debug:
        return LogLevel::debug;
    case EngineLogLevel::info:
        return LogLevel::info;
    case EngineLogLevel::warning:
        return LogLevel::warning;
    case EngineLogLevel::error:
        return LogLevel::error;
    }
    return LogLevel::info;
}

void forwardEngineLogs(const std::shared_ptr<AppLogger> &logger, const std::shared_ptr<VpnEngine> &engine)
{
    // For the rest of the process; the entry takes the time of forwarding.
    // The logger redacts every line itself.
    std::weak_ptr<AppLogger> target = logger;
    QObject::connect(engine.get(), &VpnEngine::logStream, engine.get(), [target](const LogLine &line) {
        if (auto logger = target.lock())
            logger->logServiceLine(logLevelFor(line.level), line.message);
    });
}

AppRoot::AppRoot(ProviderContainer &container, QQuickWindow *window, QObject *parent)
    : QObject(parent), m_container(container)
{
    // Long-lived providers are listened to here so that they are built at once
    // and stay current for the whole run; each area adds its own.
    window->setTitle(QStringLiteral("Norva Zorudir"));
    // The logger, and the tunnel service's log lines forwarded into it.
    m_keepAlive.push_back(m_container.listen(appLoggerProvider, [](const std::shared_ptr<AppLogger> &) {}));
    forwardEngineLogs(m_container.read(appLoggerProvider), m_container.read(vpnEngineProvider));
    // The language choice and the table the views read, for the whole run.
    m_keepAlive.push_back(m_container.listen(localeOverrideProvider, [](LocaleOverrideNotifier *) {}));
    m_keepAlive.push_back(m_container.listen(appLocalizationProvider, [](AppLocalization *) {}));
    // The connection controller (it adopts a tunnel already running) and the
    // sign-out listener that takes the tunnel down on every sign-out.
    m_keepAlive.push_back(m_container.listen(vpnZorudirionProvider, [](VpnZorudirionController *) {}));
    m_keepAlive.push_back(m_container.listen(disconnectOnSignOutProvider, [](const std::shared_ptr<QObject> &) {}));
    // Every sign-out makes the subscription profile load afresh.
    m_keepAlive.push_back(
        m_container.listen(refreshProfileOnSignOutProvider, [](const std::shared_ptr<QObject> &) {}));
    // Every sign-in loads the locations again.
    m_keepAlive.push_back(
        m_container.listen(reloadLocationsOnSignInProvider, [](const std::shared_ptr<QObject> &) {}));
    // The router (it starts at "/splash"), and the window's content: the
    // page for its current location.
    m_keepAlive.push_back(m_container.listen(routerProvider, [](AppRouter *) {}));
    if (auto *content = window->property("content").value<QObject *>())
        content->setProperty("source", QUrl(QStringLiteral("qrc:/Norva/RouterView.qml")));
}

void AppRoot::watchConnectivity()
{
    // The remote configuration is refreshed when the network comes back.
    if (m_watchingConnectivity)
        return;
    m_watchingConnectivity = true;
    m_keepAlive.push_back(m_container.listen(actualizeOnReconnectProvider, [](const auto &) {}));
}

void AppRoot::makeTray()
{
    // The tray icon and its menu, which follows the state, the location and
    // the language; it also decides what closing the window does.
    if (m_trayMade)
        return;
    m_trayMade = true;
    m_keepAlive.push_back(m_container.listen(trayProvider, [](const auto &) {}));
}

} // namespace norva
