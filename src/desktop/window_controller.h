#pragma once
// The one client window: fixed 430 × 860, no system title bar. A close request
// from the system runs the registered close callbacks (normally: hide); the
// process ends only through AppWindowController::quitApp().

#include "core/provider.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <vector>

class QWindow;

namespace norva {

inline constexpr QSize kWindowSize(430, 860);
// ARGB(255, 9, 3, 17)
inline constexpr unsigned kWindowBackground = 0xFF090311u;

// The process-wide window listener. Of all window events it acts only on the
// close request, which it turns into the registered callbacks.
class WindowEvents : public QObject {
    Q_OBJECT
public:
    void addCloseCallback(std::function<void()> callback);
    bool isSetUp() const { return m_isSetUp; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend void setUpWindow(QWindow *window, WindowEvents &events);
    std::vector<std::function<void()>> m_closeCallbacks;
    bool m_runningCallbacks = false;
    bool m_isSetUp = false;
};

// Applies the window options once (a second call does nothing) and shows the
// window on the next turn of the event loop, focused.
void setUpWindow(QWindow *window, WindowEvents &events);

class AppWindowController : public QObject {
    Q_OBJECT
public:
    using Exit = std::function<void(int code)>;
    AppWindowController(QWindow *window, Exit exit);

    // Called first by quitApp(); its failure is ignored.
    void setDestroyTray(std::function<void()> destroyTray) { m_destroyTray = std::move(destroyTray); }

    // What the caption bar's close button runs (the tray set-up gives the
    // same rule as for the system's close request); without one it hides.
    void setClosePolicy(std::function<void()> policy) { m_closePolicy = std::move(policy); }

    Q_INVOKABLE void closeWindow();
    Q_INVOKABLE void toggleWindow();
    Q_INVOKABLE void showWindow();
    Q_INVOKABLE void hideWindow();
    Q_INVOKABLE void minimizeWindow();
    Q_INVOKABLE void startWindowDrag();
    Q_INVOKABLE void quitApp();

private:
    QPointer<QWindow> m_window;
    Exit m_exit;
    std::function<void()> m_destroyTray;
    std::function<void()> m_closePolicy;
};

// The process's window listener and window controller; start-up gives both
// (reading either without an override throws).
extern const Provider<WindowEvents *> windowEventsProvider;
extern const Provider<AppWindowController *> appWindowControllerProvider;

} // namespace norva
