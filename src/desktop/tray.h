#pragma once
// The tray icon and its menu. A left click shows or hides the window; the
// context menu's first line tells the connection state (coloured dot, status,
// and the location when connected), its items open the window, switch the
// VPN and quit. The menu follows the connection state, the selected location
// and the language, and is handed to the tray only when it changed.
//
// The icon file is written to the per-user cache folder (never a shared
// temporary folder), atomically: the bytes go to a fresh temporary file in
// that folder that is then renamed over the final name, so a link planted
// under the final name is replaced, never followed.

#include "core/provider.h"
#include "engine/engine_records.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace norva {

class AppL10n;
struct SelectedServer;
namespace platform {
class TrayIcon;
enum class TrayMouseEvent;
} // namespace platform

enum class TrayAction { openWindow, toggleVpn, quit };
enum class TrayClick { leftDown, rightDown, rightUp };
enum class TrayClickAction { popUpMenu, primaryTap, none };

struct TrayMenuItem {
    std::optional<TrayAction> action;
    QString label;
    bool isSeparator = false;

    bool operator==(const TrayMenuItem &) const = default;
};

struct TrayMenu {
    QString title;
    QList<TrayMenuItem> items;

    bool operator==(const TrayMenu &) const = default;
};

inline constexpr const char *kTrayIconFileName = "norva_tray_icon.ico";
inline constexpr const char *kTrayIconAsset = ":/assets/brand/tray_icon.ico";

// The menu for a connection state, a selection (none: nothing chosen) and the
// texts of the language in use.
TrayMenu buildTrayMenu(VpnZorudirionState state, const std::optional<SelectedServer> &selection, const AppL10n &texts);

// What a pointer event on the icon does.
TrayClickAction trayClickActionFor(TrayClick click);

// The client's listener of tray events, one per process.
class TrayController : public QObject {
    Q_OBJECT
public:
    explicit TrayController(std::shared_ptr<platform::TrayIcon> tray, QObject *parent = nullptr);
    ~TrayController() override;

    std::function<void(TrayAction)> onAction;
    std::function<void()> onPrimaryTap;
    // A menu built before the icon was set; applied once it is.
    std::optional<TrayMenu> pendingMenu;

    bool isReady() const { return m_ready; }
    void setReady() { m_ready = true; }
    // The icon is on screen: the desktop has a tray, the icon is set and the
    // tray was not destroyed.
    bool isIconShown() const;

    platform::TrayIcon &tray() const { return *m_tray; }

    // Starts following the tray's events (once).
    void listen();
    // Hands the menu to the tray (a title line, a separator, the items).
    void setMenu(const TrayMenu &menu);

    void handleTrayClick(TrayClick click);
    // Stops listening and removes the icon; errors reach the caller.
    void destroyTray();

private:
    void onMouseEvent(platform::TrayMouseEvent event);
    void onEntryClicked(int id);

    std::shared_ptr<platform::TrayIcon> m_tray;
    bool m_ready = false;
    bool m_listening = false;
    bool m_destroyed = false;
    int m_nextEntryId = 1;
    // The entries of the menu last set: their identifiers and actions.
    std::map<int, std::optional<TrayAction>> m_entries;
};

QCoro::Task<> applyTrayMenu(TrayController &controller, TrayMenu menu);
// Listens to the tray, sets the icon, then applies the pending menu. A
// failure (asset missing, folder not writable, image rejected) leaves the
// tray not ready and menus pending.
QCoro::Task<> initTray(TrayController &controller);

// The per-user folder the icon file is written to.
QString trayIconFolder();
// Writes the icon asset to `folder`/norva_tray_icon.ico and returns the path.
QCoro::Task<QString> writeTrayIcon(QString folder = trayIconFolder());

// The tray menu's actions: open the window, switch the VPN (connected or
// reconnecting: disconnect; otherwise connect; not awaited) and quit.
void handleTrayAction(ProviderContainer &container, TrayAction action);

// The last menu handed over (or waiting), so that an equal one is not.
class TrayMenuState {
public:
    explicit TrayMenuState(std::shared_ptr<TrayController> controller) : m_controller(std::move(controller)) {}

    // Builds the menu from the current state, selection and language; hands
    // it over (or parks it) unless it equals the last one.
    void rebuild(ProviderContainer &container);
    // The same with a menu already built.
    void offer(TrayMenu menu);

    const std::shared_ptr<TrayController> &controller() const { return m_controller; }
    const std::optional<TrayMenu> &lastMenu() const { return m_lastMenu; }

private:
    std::shared_ptr<TrayController> m_controller;
    std::optional<TrayMenu> m_lastMenu;
};

// The desktop's tray facility; tests override it with a recording one.
extern const Provider<std::shared_ptr<platform::TrayIcon>> trayIconProvider;
// The process's tray listener.
extern const Provider<std::shared_ptr<TrayController>> trayControllerProvider;
// Building it sets the tray up: icon, menu that follows the state, close
// request → hide (quit when no tray icon is shown), quit → tray destroyed.
extern const Provider<std::shared_ptr<TrayMenuState>> trayProvider;

} // namespace norva
