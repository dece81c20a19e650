import QtQuick
import Norva

// The TV layout's signed-in client ("/home"): the sidebar and the chosen
// page (0 home, 1 locations, 2 split tunnelling, 3 settings, 4 subscription).
// An expired subscription forces the subscription page; a profile that
// cannot be loaded shows the TV error view in the page area. While the
// shell lives, a profile load that the backend rejects signs the user out.
FocusScope {
    id: shell
    objectName: "tvMainShell"

    readonly property var pageScreens: ["TvHomeScreen", "TvLocationsPanel", "SplitTunnelTvScreen",
                                        "TvSettingsScreen", "TvSubscriptionSection"]

    property int chosenIndex: 0
    readonly property int pageIndex: subscription.expired ? 4 : chosenIndex
    readonly property bool showsError: !subscription.expired && subscription.unavailable
    // The page item on screen (null while the error view shows).
    readonly property Item currentPage: pageLoader.item

    // Shows page `index`; nothing when it is already chosen.
    function selectTvPage(index) {
        if (index === chosenIndex)
            return
        chosenIndex = index
    }

    // When the keys are nowhere (or on the shell itself), the page takes
    // them (its autofocus item); when the page has nothing that can take
    // them (a page without focusable items), the sidebar does. Keys held by
    // a dialog stay there.
    function ensureFocus() {
        const window = shell.Window.window
        if (!window || !shell.visible)
            return
        let focused = window.activeFocusItem
        const inShell = focused && (focused === shell || TvFocus.isAncestor(shell, focused))
        if (focused && !inShell && !TvFocus.isAncestor(focused, shell))
            return
        if (!focused || !inShell || focused === shell) {
            scope.forceActiveFocus(Qt.OtherFocusReason)
            focused = window.activeFocusItem
        }
        if (!focused || !focused.activeFocusOnTab)
            sidebar.focusSelected()
    }

    // Gives the keys to the page (its autofocus item), unless a dialog has them.
    function focusPage() {
        const window = shell.Window.window
        const focused = window ? window.activeFocusItem : null
        if (!focused || focused === shell || TvFocus.isAncestor(shell, focused) || TvFocus.isAncestor(focused, shell))
            scope.forceActiveFocus(Qt.OtherFocusReason)
        Qt.callLater(ensureFocus)
    }

    Component.onCompleted: Qt.callLater(ensureFocus)
    onVisibleChanged: if (visible) Qt.callLater(ensureFocus)

    function askToLogOut() {
        NorvaDialogs.showModalDialog(logoutPanel, {}, true, null)
    }

    SubscriptionState {
        id: subscription
        signOutOnUnauthorized: true
    }

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    TvSidebar {
        id: sidebar
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        z: 1
        selectedIndex: shell.pageIndex < 4 ? shell.pageIndex : -1
        title: subscription.maskedAccessKey.length > 0 ? subscription.maskedAccessKey : subscription.profileName
        onPageChosen: (index) => {
            pageLoader.fromSidebar = true
            shell.selectTvPage(index)
            pageLoader.fromSidebar = false
        }
        onProfileRequested: {
            pageLoader.fromSidebar = true
            shell.selectTvPage(4)
            pageLoader.fromSidebar = false
        }
        onLogoutRequested: shell.askToLogOut()
    }

    TvNavigationScope {
        id: scope
        objectName: "tvPageArea"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.left: sidebar.right
        focus: true
        selectTvPage: shell.selectTvPage

        Loader {
            id: pageLoader
            objectName: "tvPageLoader"
            anchors.fill: parent
            active: !shell.showsError
            focus: active
            property bool fromSidebar: false
            readonly property string screen: shell.pageScreens[shell.pageIndex]
            source: "qrc:/Norva/" + screen + ".qml"
            onLoaded: {
                item.focus = true
                // A page chosen in the sidebar leaves the focus there; a
                // page shown for another reason takes it.
                if (fromSidebar)
                    Qt.callLater(sidebar.focusSelected)
                else
                    shell.focusPage()
            }
        }

        Loader {
            objectName: "tvShellErrorLoader"
            anchors.fill: parent
            active: shell.showsError
            focus: active
            onLoaded: shell.focusPage()
            sourceComponent: TvErrorView {
                objectName: "tvShellError"
                focus: true
                onRetry: subscription.refreshStatus()
            }
        }
    }

    Component {
        id: logoutPanel
        MessagePanel {
            objectName: "logoutPanel"
            iconAsset: "assets/icons/logout.svg"
            title: L10n.tr.logOutQuestion
            secondaryLabel: L10n.tr.logOut
            secondaryAction: function () {
                NorvaDialogs.popRoute()
                subscription.signOut()
            }
            primaryLabel: L10n.tr.cancel
            primaryAction: NorvaDialogs.popRoute
            primaryAutofocus: true
        }
    }
}
