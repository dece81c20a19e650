import QtQuick
import Norva
import Norva.Kit

// The signed-in client: the current branch's pages above the navigation bar.
// Each of the four branches keeps its own pages; switching tabs only changes
// which one shows. The subscription decides whether the tabs show at all:
// an expired subscription shows SubscriptionExpiredScreen, a profile that
// cannot be loaded BackendUnreachableScreen (both without the bar). While the
// shell lives, a profile load that the backend rejects signs the user out.
FocusScope {
    id: shell
    objectName: "mainShell"

    readonly property bool showsTabs: !subscription.expired && !subscription.unavailable

    SubscriptionState {
        id: subscription
        signOutOnUnauthorized: true
    }

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    Loader {
        objectName: "expiredLoader"
        anchors.fill: parent
        active: subscription.expired
        focus: active
        sourceComponent: Component {
            SubscriptionExpiredScreen {}
        }
    }

    Loader {
        objectName: "unreachableLoader"
        anchors.fill: parent
        active: !subscription.expired && subscription.unavailable
        focus: active
        sourceComponent: Component {
            BackendUnreachableScreen {}
        }
    }

    BranchStacks {
        id: body
        objectName: "shellBody"
        visible: shell.showsTabs
        active: shell.showsTabs
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: navBar.top
    }

    NavBar {
        id: navBar
        objectName: "navBar"
        visible: shell.showsTabs
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        selectedIndex: Router.branch
        accessibleName: L10n.tr.mainNavigation
        items: [
            { iconAsset: "assets/icons/nav_home.svg", label: L10n.tr.home },
            { iconAsset: "assets/icons/nav_locations.svg", label: L10n.tr.locations },
            { iconAsset: "assets/icons/nav_split.svg", label: L10n.tr.routingTab },
            { iconAsset: "assets/icons/nav_settings.svg", label: L10n.tr.settings }
        ]
        onEntryTapped: (index) => Router.switchBranch(index)
        // Toasts float above the bar, never over it.
        Component.onCompleted: NorvaDialogs.toastFloor = navBar
    }
}
