import QtQuick
import Norva
import Norva.Kit

// The TV layout's signed-in client: the sidebar beside the page of the
// router's current branch (ShellRoutes.ShellBranch: home, locations, split
// tunnelling, settings, subscription). The sidebar switches branches through the
// router and shows the current one as selected; one page lives at a time.
// An expired subscription shows the subscription page whatever is chosen; a
// profile that cannot be loaded shows the TV error view in the page area.
// While the shell lives, a profile load that the backend rejects signs the
// user out.
//
// Focus: when what the page area shows changes, the keys go to it, unless
// they are on the sidebar entry of the page now shown (it was chosen
// there); whatever holds the keys in the shell, when it is nothing that
// takes key presses (a page without controls), the selected sidebar entry
// takes them. Keys held by a dialog stay there.
FocusScope {
    id: shell
    objectName: "tvMainShell"

    readonly property bool showsError: !subscription.expired && subscription.unavailable
    readonly property bool showsBranch: !subscription.expired && !subscription.unavailable
    // The sidebar entry of what the page area shows: the branch, -1 for the
    // subscription page.
    readonly property int shownIndex: subscription.expired || Router.branch === ShellRoutes.ShellBranch.subscription ? -1 : Router.branch
    // The page item on screen (null while the error view shows).
    readonly property Item currentPage: subscription.expired ? expiredLoader.item as Item
                                                             : (showsBranch ? pageStack.currentPage : null)

    // Shows page `index`; nothing when it is already chosen.
    function selectTvPage(index) {
        if (index !== Router.branch)
            Router.switchBranch(index)
    }

    function keysHeldElsewhere(focused) {
        return focused && focused !== shell && !TvFocus.isAncestor(shell, focused)
               && !TvFocus.isAncestor(focused, shell)
    }

    // The sidebar entry of what the page area shows. It reads the router and
    // the subscription directly: the bindings that follow them may not have
    // caught up while the router announces a change.
    function shownEntry() {
        return sidebar.entryAt(subscription.expired || Router.branch === ShellRoutes.ShellBranch.subscription ? -1 : Router.branch)
    }

    // Keys on nothing that takes key presses (a page without controls) go
    // to the sidebar entry of what is shown.
    function keysToSidebarUnlessUsed() {
        const focused = shell.Window.window.activeFocusItem
        if (!focused || !focused.activeFocusOnTab)
            shownEntry().forceActiveFocus(Qt.OtherFocusReason)
    }

    // The shell has the keys (first shown, or back from a page pushed over
    // it): when they are on the shell itself they go to the page.
    function repairFocus() {
        const window = shell.Window.window
        if (!window || !shell.visible)
            return
        const focused = window.activeFocusItem
        if (keysHeldElsewhere(focused))
            return
        if (!focused || focused === shell || !TvFocus.isAncestor(shell, focused))
            scope.forceActiveFocus(Qt.OtherFocusReason)
        keysToSidebarUnlessUsed()
    }

    // The page area now shows `page`; `chosenIn` is the sidebar entry that
    // chooses it (null for the error view).
    function pageShown(page, chosenIn) {
        const window = shell.Window.window
        if (!page || !window || !shell.visible)
            return
        const focused = window.activeFocusItem
        if (keysHeldElsewhere(focused) || (chosenIn && focused === chosenIn))
            return
        page.forceActiveFocus(Qt.OtherFocusReason)
        keysToSidebarUnlessUsed()
    }

    // The shell takes the keys when it is first shown and whenever they come
    // back to it (a page pushed over it closed).
    onActiveFocusChanged: if (activeFocus) repairFocus()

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
        selectedIndex: shell.shownIndex
        title: subscription.maskedAccessKey.length > 0 ? subscription.maskedAccessKey : subscription.profileName
        onPageChosen: (index) => shell.selectTvPage(index)
        onProfileRequested: shell.selectTvPage(4)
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

        // The current branch's page; another branch's page replaces it.
        PageStack {
            id: pageStack
            objectName: "tvPageStack"
            anchors.fill: parent
            visible: shell.showsBranch
            focus: shell.showsBranch
            pages: shell.showsBranch ? (Router.branchPages[Router.branch] || []) : []
            onCurrentPageChanged: shell.pageShown(currentPage, shell.shownEntry())
        }

        Loader {
            id: expiredLoader
            objectName: "tvExpiredLoader"
            anchors.fill: parent
            active: subscription.expired
            focus: active
            sourceComponent: Component {
                TvSubscriptionSection {}
            }
            onLoaded: {
                item.focus = true
                shell.pageShown(item, shell.shownEntry())
            }
        }

        Loader {
            id: errorLoader
            objectName: "tvShellErrorLoader"
            anchors.fill: parent
            active: shell.showsError
            focus: active
            onLoaded: shell.pageShown(item, null)
            sourceComponent: TvErrorView {
                objectName: "tvShellError"
                focus: true
            }
        }
        Connections {
            target: errorLoader.item as TvErrorView
            function onRetry() { subscription.refreshStatus() }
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
