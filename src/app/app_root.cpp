#include "app/app_root.h"

#include "backend/endpoint_actualizer.h"
#include "backend/subscription_profile.h"
#include "core/app_logger.h"
#include "core/l10n/l10n.h"
#include "desktop/tray.h"
#include "engine/server_locations.h"
#include "engine/vpn_engine.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_controller.h"
#include "shell/router_provider.h"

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

void startSignedInReactions(ProviderContainer &container)
{
    // The connection controller first (it adopts a tunnel already running).
    container.read(vpnZorudirionProvider);
    // A sign-out logs the controller out of the tunnel service.
    container.read(disconnectOnSignOutProvider);
    // A sign-out makes the subscription profile load afresh.
    container.read(refreshProfileOnSignOutProvider);
    // A sign-in loads the locations again.
    container.read(reloadLocationsOnSignInProvider);
}

AppRoot::AppRoot(ProviderContainer &container, QQuickWindow *window, QObject *parent)
    : QObject(parent), m_container(container)
{
    // The long-lived providers are built here, in this order, so that they
    // work from the start. The container keeps each for its own life (the
    // whole run) and disposes them when it goes. None of them watches
    // anything that changes, so a read is all it takes (one that did would
    // need a listener to be rebuilt at once rather than on its next read).
    window->setTitle(QStringLiteral("Norva Zorudir"));
    // The logger, and the tunnel service's log lines forwarded into it.
    forwardEngineLogs(m_container.read(appLoggerProvider), m_container.read(vpnEngineProvider));
    // The language choice and the table the views read; it follows the
    // choice itself.
    m_container.read(localeOverrideProvider);
    m_container.read(appLocalizationProvider);
    startSignedInReactions(m_container);
    // The router (it starts at "/splash"; its own notifier runs the redirect
    // again on each change of the signed-in state, after the reactions
    // above), and the window's content: the page for its current location.
    m_container.read(routerProvider);
    if (auto *content = window->property("content").value<QObject *>())
        content->setProperty("source", QUrl(QStringLiteral("qrc:/Norva/Screens/RouterView.qml")));
}

void AppRoot::watchConnectivity()
{
    // The remote configuration is refreshed when the network comes back.
    if (m_watchingConnectivity)
        return;
    m_watchingConnectivity = true;
    m_container.read(actualizeOnReconnectProvider);
}

void AppRoot::makeTray()
{
    // The tray icon and its menu, which follows the state, the location and
    // the language; it also decides what closing the window does.
    if (m_trayMade)
        return;
    m_trayMade = true;
    m_container.read(trayProvider);
}

} // namespace norva
