/*
 * Sets up the client window once and steers it afterwards. setUpWindow() installs WindowEvents as
 * an event filter, which swallows close requests and runs the registered callbacks instead, while
 * AppWindowController shows, hides, moves and minimizes the window and ends the process. The
 * controller holds the window by QPointer, so its window methods do nothing once the window is
 * deleted, and quitting still works.
 */
#include "desktop/window_controller.h"

#include "core/async.h"

#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace norva {

void WindowEvents::addCloseCallback(std::function<void()> callback)
{
    // Growing the vector could invalidate the iterators of the loop in eventFilter(). A callback
    // that tries gets this exception, which that loop catches and reports.
    if (m_runningCallbacks)
        throw std::logic_error("close callbacks changed while they run");
    m_closeCallbacks.push_back(std::move(callback));
}

bool WindowEvents::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        // Closing never ends the client: the callbacks decide (normally hide).
        event->ignore();
        m_runningCallbacks = true;
        for (const auto &callback : m_closeCallbacks) {
            // Each callback has its own try, so a failing one does not keep later ones from
            // running and no exception passes into Qt's event delivery.
            try {
                callback();
            } catch (...) {
                reportDetachedFailure(QStringLiteral("window close callback"),
                                      describeException(std::current_exception()));
            }
        }
        m_runningCallbacks = false;
        // Returning true keeps the event from the window, so its own close handling does not run.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void setUpWindow(QWindow *window, WindowEvents &events)
{
    // The flag belongs to the listener, not the window: a second window passed with the same
    // listener is left untouched.
    if (events.m_isSetUp)
        return;
    events.m_isSetUp = true;
    window->installEventFilter(&events);

    window->setFlags(window->flags() | Qt::Window | Qt::FramelessWindowHint);
    window->setWindowStates(Qt::WindowNoState);
    window->resize(kWindowSize);
    if (QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        // The available area leaves out panels and docks. For an area of 1920 by 1080 at the
        // origin, center() is (959, 539) and the window goes to (744, 109).
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(kWindowSize.width() / 2, kWindowSize.height() / 2));
    }
    if (auto *quick = qobject_cast<QQuickWindow *>(window))
        quick->setColor(QColor::fromRgba(kWindowBackground));

    // Once ready: fixed size, then shown and focused. Start-up does not wait.
    QTimer::singleShot(0, window, [window]() {
        // The window is the timer's context object, so this does not run if the window was deleted
        // first.
        window->setMinimumSize(kWindowSize);
        window->setMaximumSize(kWindowSize);
        window->setFlag(Qt::WindowMaximizeButtonHint, false);
        window->showNormal();
        window->raise();
        window->requestActivate();
    });
}

AppWindowController::AppWindowController(QWindow *window, Exit exit) : m_window(window), m_exit(std::move(exit)) {}

void AppWindowController::closeWindow()
{
    if (m_closePolicy)
        m_closePolicy();
    else
        hideWindow();
}

void AppWindowController::toggleWindow()
{
    if (m_window && m_window->isVisible())
        hideWindow();
    else
        showWindow();
}

void AppWindowController::showWindow()
{
    if (!m_window)
        return;
    // Clears only the minimized bit and keeps the other states.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void AppWindowController::hideWindow()
{
    if (m_window)
        m_window->hide();
}

void AppWindowController::minimizeWindow()
{
    if (m_window)
        m_window->showMinimized();
}

void AppWindowController::startWindowDrag()
{
    if (m_window && !(m_window->windowStates() & Qt::WindowFullScreen))
        m_window->startSystemMove();
}

void AppWindowController::quitApp()
{
    if (m_destroyTray) {
        try {
            m_destroyTray();
        } catch (...) {
            // The exit happens whatever the tray did.
        }
    }
    // Called without a test, so the constructor must be given a callable.
    m_exit(0);
}

const Provider<WindowEvents *> windowEventsProvider("windowEventsProvider",
                                                    Provider<WindowEvents *>::mustBeOverridden());
const Provider<AppWindowController *> appWindowControllerProvider("appWindowControllerProvider",
                                                                  Provider<AppWindowController *>::mustBeOverridden());

} // namespace norva
