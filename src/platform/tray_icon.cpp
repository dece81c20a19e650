/*
 * Shows the tray icon through QSystemTrayIcon and a QMenu, and turns their signals into the
 * interface's events. Menu and icon do not exist until setIcon or setContextMenu needs them;
 * ensureIcon then builds them as a pair, and destroy drops both, so a later setter call builds a
 * fresh pair. Without a QApplication both setters return early and the tray is reported as
 * unavailable.
 */
#include "platform/tray_icon.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

#include <stdexcept>

namespace norva::platform {

namespace {

class SystemTrayIcon final : public TrayIcon {
public:
    SystemTrayIcon()
    {
        // QMenu needs a widgets application; without one there is no tray.
        m_widgets = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    }
    ~SystemTrayIcon() override { destroy(); }

    bool isSystemTrayAvailable() const override { return m_widgets && QSystemTrayIcon::isSystemTrayAvailable(); }

    void setIcon(const QString &path) override
    {
        if (!m_widgets)
            return;
        QImageReader reader(path);
        // Probed before ensureIcon, because QIcon does not report an unreadable file. A bad path
        // therefore throws while an icon already on show keeps its image.
        if (!reader.canRead())
            throw std::runtime_error("tray icon image unusable: " + reader.errorString().toStdString());
        ensureIcon();
        m_icon->setIcon(QIcon(path));
        m_icon->show();
    }

    void setContextMenu(const QList<TrayMenuEntry> &entries) override
    {
        if (!m_widgets)
            return;
        ensureIcon();
        // Clearing deletes the actions the menu owns, and their connections with them, so ids of
        // the previous entries can no longer be emitted.
        m_menu->clear();
        for (const TrayMenuEntry &entry : entries) {
            QAction *action = entry.separator ? m_menu->addSeparator() : m_menu->addAction(entry.label);
            action->setEnabled(entry.enabled);
            if (!entry.separator && entry.enabled) {
                // Copied because `entry` refers into the caller's list, which may be gone by the
                // time of the click.
                const int id = entry.id;
                QObject::connect(action, &QAction::triggered, this, [this, id]() { Q_EMIT entryClicked(id); });
            }
        }
    }

    void popUpContextMenu() override
    {
        // Some desktops open the menu themselves on a right click.
        if (m_menu && !m_menu->isVisible())
            m_menu->popup(QCursor::pos());
    }

    void destroy() override
    {
        // The icon goes first: it holds a plain pointer to the menu without owning it. Both
        // pointers end up null, so a second call, such as the destructor's, does nothing.
        if (m_icon) {
            m_icon->hide();
            m_icon->disconnect(this);
            m_icon.reset();
        }
        m_menu.reset();
    }

private:
    void ensureIcon()
    {
        if (m_icon)
            return;
        m_menu = std::make_unique<QMenu>();
        m_icon = std::make_unique<QSystemTrayIcon>();
        m_icon->setToolTip(QStringLiteral("Norva Zorudir"));
        m_icon->setContextMenu(m_menu.get());
        QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 // Qt reports a click as one activation, so press and release are
                                 // emitted back to back. Double and middle clicks fall to the
                                 // default and are dropped.
                                 Q_EMIT mouseEvent(TrayMouseEvent::leftDown);
                                 Q_EMIT mouseEvent(TrayMouseEvent::leftUp);
                                 break;
                             case QSystemTrayIcon::Context:
                                 Q_EMIT mouseEvent(TrayMouseEvent::rightDown);
                                 Q_EMIT mouseEvent(TrayMouseEvent::rightUp);
                                 break;
                             default:
                                 break;
                             }
                         });
    }

    bool m_widgets = false;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace

std::shared_ptr<TrayIcon> systemTrayIcon()
{
    return std::make_shared<SystemTrayIcon>();
}

} // namespace norva::platform
