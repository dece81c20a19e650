#pragma once
// The root of the running client: builds the long-lived providers at start,
// which the container then keeps for the whole process. (Client::loadWindow()
// loads the window and its view.)

#include "core/provider.h"

#include <QObject>

#include <memory>

class QQuickWindow;

namespace norva {

class AppLogger;
class VpnEngine;
enum class EngineLogLevel;
enum class LogLevel;

// The app log level of a tunnel-service log line.
LogLevel logLevelFor(EngineLogLevel level);
// Forwards every log line of the engine into the logger.
void forwardEngineLogs(const std::shared_ptr<AppLogger> &logger, const std::shared_ptr<VpnEngine> &engine);

// Builds the connection controller and the reactions to the access-key
// store's signed-in changes, in the order they run on each change: a
// sign-out logs the controller out of the tunnel service
// (disconnectOnSignOutProvider) and makes the subscription profile load
// afresh (refreshProfileOnSignOutProvider); a sign-in loads the locations
// again (reloadLocationsOnSignInProvider). Each reaction is a provider that
// holds its own subscription: the container keeps it for its own life and
// ends the subscription when it disposes it.
void startSignedInReactions(ProviderContainer &container);

class AppRoot : public QObject {
    Q_OBJECT
public:
    AppRoot(ProviderContainer &container, QQuickWindow *window, QObject *parent = nullptr);

    // The tray icon and its menu, made after the window's first frames (the
    // client calls this once the splash has drawn), with the close rule:
    // hide while the tray icon shows, else minimise. Until then a close
    // request from the system is ignored (the window stays) and the caption
    // bar's close button hides the window (AppWindowController::closeWindow
    // without a policy).
    void makeTray();
    // The refresh of the remote configuration when the network comes back.
    // Its monitor loads the platform's network-information plugins, which
    // the first frame does not need: the client calls this with makeTray().
    void watchConnectivity();

private:
    ProviderContainer &m_container;
    bool m_trayMade = false;
    bool m_watchingConnectivity = false;
};

} // namespace norva
