#pragma once
// Start-up: brings the process from launch to the first frame.

#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QQmlApplicationEngine;
class QQuickWindow;

namespace norva {

class AppRoot;
class AppWindowController;
class ImageCache;
class LogMessageRouter;
class PreferencesBackend;
class SecureStore;
class SettingsStore;
class WindowEvents;

namespace platform {
struct DeviceInfo;
}

class Client : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Where settings are kept; null means the per-user settings file.
        std::shared_ptr<PreferencesBackend> preferences;
        // Null means the real machine's facts.
        const platform::DeviceInfo *deviceInfo = nullptr;
        // Receives the app logger once the container has it; may be null.
        LogMessageRouter *logRouter = nullptr;
        // Where the access key is kept; null means the platform's keychain.
        std::shared_ptr<SecureStore> secureStore;
        // Added after the start-up overrides, so they win over them: the
        // end-to-end tests aim the client at their local services here.
        std::vector<Override> overrides;
        // The window shows with its first content, the splash. When the
        // start-up steps before it (the settings, the protected store) take
        // longer than this, it shows sooner, with the placeholder logo.
        std::chrono::milliseconds placeholderAfter{300};
        // The dialog and toast hosts, the tray and the connectivity monitor
        // are made once the window has drawn its first content, or after
        // this when it draws nothing (a hidden window).
        std::chrono::milliseconds overlaysAfter{1000};
    };

    explicit Client(Options options, QObject *parent = nullptr);
    ~Client() override;

    // Runs the start-up steps in order; throws when one fails.
    QCoro::Task<> start();

    // The message a failed start-up shows the user, in the language the
    // window would have spoken: the stored choice once the settings are
    // loaded, else the platform's preferred languages. The tables are
    // compiled in, so this works however early start-up failed; the cause
    // stays in the log.
    QString startFailureMessage() const;

    QQuickWindow *window() const { return m_window; }
    ProviderContainer *container() const { return m_container.get(); }
    AppWindowController *windowController() const { return m_windowController.get(); }

private:
    void loadWindow();
    QCoro::Task<> runSteps();
    // Shows the window (set up, shown on the next turn of the loop); once.
    void showWindow();

    Options m_options;
    // The image cache of this run (unless a test installed one); it goes
    // after the window whose images it loads.
    std::unique_ptr<ImageCache> m_imageCache;
    std::unique_ptr<WindowEvents> m_windowEvents;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QPointer<QTimer> m_placeholderTimer; // owned by the window
    std::unique_ptr<AppWindowController> m_windowController;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<AppRoot> m_root;
    // Set once the settings are loaded.
    std::shared_ptr<SettingsStore> m_settings;
};

// The process's main: the application object, start-up, the event loop.
// A failed start-up step is logged, shown to the user in a plain message and
// ends the process with exit code 1.
int runClient(int argc, char **argv);

} // namespace norva
