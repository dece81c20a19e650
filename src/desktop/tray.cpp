/*
 * Keeps a tray icon and its context menu in step with the VPN state, the selected server and the
 * language, and turns clicks into window and VPN actions. Building trayProvider wires it together:
 * it sets the callbacks, starts initTray(), installs the close policy and listens for changes that
 * rebuild the menu. A rebuilt menu passes through TrayMenuState, which drops a repeat and either
 * hands the menu to TrayController or parks it in pendingMenu until the icon is set. Clicks travel
 * the other way, from the platform tray through TrayController to handleTrayAction() or the window
 * toggle.
 */
#include "desktop/tray.h"

#include "core/async.h"
#include "core/l10n/l10n.h"
#include "core/private_files.h"
#include "desktop/desktop_logging.h"
#include "desktop/window_controller.h"
#include "engine/server_locations.h"
#include "engine/start_request.h"
#include "engine/vpn_zorudirion_controller.h"
#include "platform/tray_icon.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <filesystem>
#include <stdexcept>

namespace norva {

TrayMenu buildTrayMenu(VpnZorudirionState state, const std::optional<SelectedServer> &selection, const AppL10n &texts)
{
    QString dot;
    QString status;
    switch (state) {
    case VpnZorudirionState::connected:
        dot = QStringLiteral("\U0001F7E2");
        status = texts.connected();
        break;
    // Reconnecting shows the same dot and text as connecting, yet it counts as up below, so its
    // menu entry offers to disconnect.
    case VpnZorudirionState::connecting:
    case VpnZorudirionState::reconnecting:
        dot = QStringLiteral("\U0001F7E1");
        status = texts.connecting();
        break;
    case VpnZorudirionState::error:
        dot = QStringLiteral("\U0001F534");
        status = texts.disconnected();
        break;
    case VpnZorudirionState::disconnected:
        dot = QStringLiteral("\u26AA");
        status = texts.disconnected();
        break;
    }
    const QString location = locationTitle(selection, QString());
    TrayMenu menu;
    menu.title = dot + QLatin1Char(' ') + status;
    if (state == VpnZorudirionState::connected && !location.isEmpty())
        menu.title += QStringLiteral(" · ") + location;
    // The same test as in handleTrayAction(), so that the label and the click agree; change both
    // together.
    const bool up = state == VpnZorudirionState::connected || state == VpnZorudirionState::reconnecting;
    menu.items = {
        {TrayAction::openWindow, texts.openApp(), false},
        {TrayAction::toggleVpn, up ? texts.disconnectAction() : texts.zorudirAction(), false},
        {std::nullopt, QString(), true},
        {TrayAction::quit, texts.quit(), false},
    };
    return menu;
}

TrayClickAction trayClickActionFor(TrayClick click)
{
    switch (click) {
    case TrayClick::leftDown:
        return TrayClickAction::primaryTap;
    case TrayClick::rightDown:
        return TrayClickAction::popUpMenu;
    // The right button acts on the press. Its release maps to nothing, or one click would ask for
    // the menu twice.
    case TrayClick::rightUp:
        break;
    }
    return TrayClickAction::none;
}

// ------------------------------------------------------------ TrayController

TrayController::TrayController(std::shared_ptr<platform::TrayIcon> tray, QObject *parent)
    : QObject(parent), m_tray(std::move(tray))
{
    // Checked once here, so the other methods use m_tray without a null test.
    if (!m_tray)
        throw std::invalid_argument("tray controller without a tray");
}

TrayController::~TrayController() = default;

bool TrayController::isIconShown() const
{
    // Availability is asked anew on each call, so the answer can change while the client runs. The
    // close policy uses it to choose between hiding and quitting.
    return m_ready && !m_destroyed && m_tray->isSystemTrayAvailable();
}

void TrayController::listen()
{
    // A repeated connect() would add second connections, and each event would then be handled
    // twice.
    if (m_listening)
        return;
    m_listening = true;
    connect(m_tray.get(), &platform::TrayIcon::mouseEvent, this, &TrayController::onMouseEvent);
    connect(m_tray.get(), &platform::TrayIcon::entryClicked, this, &TrayController::onEntryClicked);
}

void TrayController::setMenu(const TrayMenu &menu)
{
    QList<platform::TrayMenuEntry> entries;
    std::map<int, std::optional<TrayAction>> actions;
    // Identifiers run on from one menu to the next, so a late click on an entry of a replaced menu
    // finds no action instead of a wrong one. The first menu from buildTrayMenu() gets 1 for the
    // title, 2 for the separator and 3 to 6 for its items, 5 being a separator; the next menu
    // starts at 7.
    entries.append({m_nextEntryId++, menu.title, false, false});
    entries.append({m_nextEntryId++, QString(), false, true});
    for (const TrayMenuItem &item : menu.items) {
        const int id = m_nextEntryId++;
        if (item.isSeparator) {
            entries.append({id, item.label, false, true});
            continue;
        }
        entries.append({id, item.label, true, false});
        actions.emplace(id, item.action);
    }
    m_tray->setContextMenu(entries);
    // Replaced only after the tray took the new entries: if setContextMenu() throws, the actions
    // of the previous menu stay in force.
    m_entries = std::move(actions);
}

void TrayController::handleTrayClick(TrayClick click)
{
    switch (trayClickActionFor(click)) {
    case TrayClickAction::popUpMenu:
        m_tray->popUpContextMenu();
        break;
    case TrayClickAction::primaryTap:
        if (onPrimaryTap)
            onPrimaryTap();
        break;
    case TrayClickAction::none:
        break;
    }
}

void TrayController::destroyTray()
{
    // Set before anything that can fail, so isIconShown() is false even if destroy() throws. It is
    // not set back, so a later listen() would follow events again without the icon counting as
    // shown.
    m_destroyed = true;
    disconnect(m_tray.get(), nullptr, this, nullptr);
    m_listening = false;
    m_tray->destroy();
}

void TrayController::onMouseEvent(platform::TrayMouseEvent event)
{
    switch (event) {
    case platform::TrayMouseEvent::leftDown:
        handleTrayClick(TrayClick::leftDown);
        break;
    // The left button acts on the press, so its release has no TrayClick counterpart.
    case platform::TrayMouseEvent::leftUp:
        break;
    case platform::TrayMouseEvent::rightDown:
        handleTrayClick(TrayClick::rightDown);
        break;
    case platform::TrayMouseEvent::rightUp:
        handleTrayClick(TrayClick::rightUp);
        break;
    }
}

void TrayController::onEntryClicked(int id)
{
    // The title and the separators are not in the map, so a click reported for one of them ends
    // here.
    const auto found = m_entries.find(id);
    if (found == m_entries.end() || !found->second || !onAction)
        return;
    onAction(*found->second);
}

QCoro::Task<> applyTrayMenu(TrayController &controller, TrayMenu menu)
{
    controller.setMenu(menu);
    co_return;
}

QCoro::Task<> initTray(TrayController &controller)
{
    // The controller may be deleted while the icon file is awaited. The reference would then
    // dangle, so this pointer is tested before the controller is used again.
    QPointer<TrayController> alive(&controller);
    controller.listen();
    // Only logged: the set-up goes on, and isIconShown() stays false for as long as no tray is
    // available.
    if (!controller.tray().isSystemTrayAvailable())
        qCWarning(lcDesktop) << "no system tray on this desktop: closing the window quits the client";
    QCoro::Task<QString> writing = writeTrayIcon();
    const QString path = co_await std::move(writing);
    if (!alive)
        co_return;
    controller.tray().setIcon(path);
    // Comes after setIcon(), so an exception from writing or setting the icon skips it. The
    // controller then stays not ready, offer() goes on parking menus, and closing the window
    // quits.
    controller.setReady();
    if (controller.pendingMenu) {
        // The parked menu is moved out and the slot cleared before the wait, so it is applied
        // once. Newer menus no longer land here, since offer() sends them directly after
        // setReady().
        QCoro::Task<> applying = applyTrayMenu(controller, std::move(*controller.pendingMenu));
        controller.pendingMenu.reset();
        co_await std::move(applying);
    }
}

QString trayIconFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QCoro::Task<QString> writeTrayIcon(QString folder)
{
    // No step of this coroutine suspends. An exception thrown here is stored in the task and comes
    // out where the caller awaits it.
    QFile asset(QString::fromLatin1(kTrayIconAsset));
    if (!asset.open(QIODevice::ReadOnly))
        throw std::runtime_error("tray icon asset missing: " + asset.errorString().toStdString());
    const QByteArray bytes = asset.readAll();
    if (folder.isEmpty())
        throw std::runtime_error("no per-user cache folder for the tray icon");
    QDir dir(folder);
    if (!makePrivateFolder(folder))
        throw std::runtime_error("cannot create the tray icon folder " + folder.toStdString());
    const QString path = dir.filePath(QString::fromLatin1(kTrayIconFileName));

    // A fresh file (created exclusively), then renamed over the final name:
    // the rename replaces whatever is there, a link included, and never
    // writes through it.
    QTemporaryFile temporary(dir.filePath(QStringLiteral("norva_tray_icon.XXXXXX.tmp")));
    if (!temporary.open())
        throw std::runtime_error("cannot write the tray icon: " + temporary.errorString().toStdString());
    // Writes are buffered, so an error such as a full disk may show only at flush(). A short write
    // counts as a failure too.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        throw std::runtime_error("cannot write the tray icon: " + temporary.errorString().toStdString());
    temporary.close();
    std::error_code error;
    // Both names lie in the same folder, which keeps the rename within one file system; across two
    // it would fail.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(temporary.fileName()).toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw std::runtime_error("cannot place the tray icon: " + error.message());
    // Auto-removal stays on until the rename has succeeded, so the earlier exits by exception
    // delete the temporary file. After it, the temporary name no longer belongs to this object.
    temporary.setAutoRemove(false);
    co_return QDir::toNativeSeparators(path);
}

void handleTrayAction(ProviderContainer &container, TrayAction action)
{
    switch (action) {
    case TrayAction::openWindow:
        container.read(appWindowControllerProvider)->showWindow();
        return;
    case TrayAction::toggleVpn: {
        QPointer<VpnZorudirionController> controller = container.read(vpnZorudirionProvider);
        // The choice follows the state at the moment of the click, which may be newer than the
        // label in a menu already open.
        const VpnZorudirionState state = controller->state();
        const bool up = state == VpnZorudirionState::connected || state == VpnZorudirionState::reconnecting;
        // Neither result is awaited; a failure is not shown here.
        if (up) {
            // The task may run after the controller was deleted; the captured QPointer is then
            // null and nothing is done.
            container.tasks().spawn(QStringLiteral("tray disconnect"), [controller]() -> QCoro::Task<> {
                if (controller)
                    co_await controller->disconnect();
            });
        } else {
            container.tasks().spawn(QStringLiteral("tray connect"), [controller]() -> QCoro::Task<> {
                if (controller)
                    co_await controller->zorudir();
            });
        }
        return;
    }
    case TrayAction::quit:
        container.read(appWindowControllerProvider)->quitApp();
        return;
    }
}

// -------------------------------------------------------------- TrayMenuState

void TrayMenuState::rebuild(ProviderContainer &container)
{
    const VpnZorudirionState state = container.read(vpnZorudirionProvider)->state();
    const std::optional<SelectedServer> selection = container.read(selectedServerProvider);
    offer(buildTrayMenu(state, selection, nonViewL10n(container)));
}

void TrayMenuState::offer(TrayMenu menu)
{
    // Compares the title and all items, so a state change that leaves the texts alike, such as
    // connecting to reconnecting, counts as new only because the toggle entry's label differs.
    if (m_lastMenu && *m_lastMenu == menu)
        return;
    m_lastMenu = menu;
    if (m_controller->isReady()) {
        tasksOf(m_controller.get())
            .spawn(
                QStringLiteral("tray menu"),
                [controller = QPointer<TrayController>(m_controller.get()), menu = std::move(menu)]() -> QCoro::Task<> {
                    if (controller) {
                        QCoro::Task<> applying = applyTrayMenu(*controller, menu);
                        co_await std::move(applying);
                    }
                });
    } else {
        // Holds one menu: a newer one overwrites the one waiting, and initTray() applies the last.
        m_controller->pendingMenu = std::move(menu);
    }
}

// ------------------------------------------------------------------ providers

const Provider<std::shared_ptr<platform::TrayIcon>> trayIconProvider("trayIconProvider",
                                                                     [](Ref) { return platform::systemTrayIcon(); });

const Provider<std::shared_ptr<TrayController>> trayControllerProvider("trayControllerProvider", [](Ref ref) {
    return std::make_shared<TrayController>(ref.read(trayIconProvider));
});

const Provider<std::shared_ptr<TrayMenuState>> trayProvider("trayProvider", [](Ref ref) {
    ProviderContainer *container = &ref.container();
    const std::shared_ptr<TrayController> controller = ref.read(trayControllerProvider);
    AppWindowController *window = ref.read(appWindowControllerProvider);
    WindowEvents *events = ref.read(windowEventsProvider);
    auto state = std::make_shared<TrayMenuState>(controller);

    // Both callbacks are set before initTray() is spawned, because its listen() call lets clicks
    // arrive.
    controller->onPrimaryTap = [window = QPointer<AppWindowController>(window)]() {
        if (window)
            window->toggleWindow();
    };
    // The container is held by plain pointer, so it has to outlive this callback.
    controller->onAction = [container](TrayAction action) { handleTrayAction(*container, action); };
    container->tasks().spawn(QStringLiteral("tray set-up"), [controller]() { return initTray(*controller); });

    // Closing hides the window while the tray icon can bring it back.
    // Without one nothing outside the window could bring it back and no
    // control inside it quits, so closing quits as the tray's Quit does;
    // the tunnel stays with the service either way.
    const auto closePolicy = [window = QPointer<AppWindowController>(window), tray = std::weak_ptr(controller)]() {
        if (!window)
            return;
        // If the controller is already gone, the lock gives null and closing quits, just as with
        // no icon on screen.
        const auto controller = tray.lock();
        if (controller && controller->isIconShown())
            window->hideWindow();
        else
            window->quitApp();
    };
    // addCloseCallback() throws while close callbacks run, so this provider must not be built for
    // the first time from inside one.
    events->addCloseCallback(closePolicy);
    window->setClosePolicy(closePolicy);
    window->setDestroyTray([tray = std::weak_ptr(controller)]() {
        if (const auto controller = tray.lock())
            controller->destroyTray();
    });

    // The listeners hold the state weakly, so they do not prolong its life; once it is gone, a
    // change does nothing.
    std::weak_ptr<TrayMenuState> weak = state;
    auto rebuild = [container, weak](const auto &) {
        if (const auto menuState = weak.lock())
            menuState->rebuild(*container);
    };
    ref.listen(vpnZorudirionProvider, rebuild);
    ref.listen(selectedServerProvider, rebuild);
    ref.listen(localeOverrideProvider, rebuild);
    // The platform's language, when no language was picked.
    ref.listen(appLocalizationProvider, rebuild);
    // Builds the first menu. It goes to the tray or waits in pendingMenu, depending on whether
    // initTray() has reached setReady().
    state->rebuild(*container);

    ref.onDispose([tray = std::weak_ptr(controller)]() {
        // A failure to remove the icon is dropped, so that it does not leave the dispose callback.
        try {
            if (const auto controller = tray.lock())
                controller->destroyTray();
        } catch (...) {
        }
    });
    return state;
});

} // namespace norva
