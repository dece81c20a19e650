#pragma once
// The root of the running client: keeps the long-lived providers alive for the
// whole process. (Client::loadWindow() loads the window and its view.)

#include "core/provider.h"

#include <QObject>

#include <memory>
#include <vector>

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
    std::vector<Subscription> m_keepAlive;
    bool m_trayMade = false;
    bool m_watchingConnectivity = false;
};

} // namespace norva
