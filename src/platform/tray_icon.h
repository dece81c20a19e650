#pragma once
// The icon in the desktop's notification area and its context menu. The
// client's tray logic (src/desktop/tray.h) talks to this interface only; the
// system implementation is QSystemTrayIcon with a QMenu, tests use a
// recording double.

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace norva::platform {

// The pointer events the icon reports, in the order the system gives them.
enum class TrayMouseEvent { leftDown, leftUp, rightDown, rightUp };

// One line of the context menu.
struct TrayMenuEntry {
    int id = 0;
    QString label;
    bool enabled = true;
    bool separator = false;

    bool operator==(const TrayMenuEntry &) const = default;
};

class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the desktop shows tray icons at all.
    virtual bool isSystemTrayAvailable() const = 0;
    // Shows the icon, read from the image file at `path`; throws when the
    // image cannot be used.
    virtual void setIcon(const QString &path) = 0;
    // Replaces the context menu.
    virtual void setContextMenu(const QList<TrayMenuEntry> &entries) = 0;
    // Opens the context menu at the pointer (nothing when it is open already).
    virtual void popUpContextMenu() = 0;
    // Removes the icon; no event arrives afterwards.
    virtual void destroy() = 0;

Q_SIGNALS:
    void mouseEvent(norva::platform::TrayMouseEvent event);
    // A menu entry was chosen.
    void entryClicked(int id);
};

// The desktop's tray. Without a widgets application (a bare GUI or console
// process) it reports no system tray and does nothing.
std::shared_ptr<TrayIcon> systemTrayIcon();

} // namespace norva::platform
