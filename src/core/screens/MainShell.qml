import QtQuick
import Norva

// The signed-in client: the current branch's pages above the navigation bar.
// Each of the four branches keeps its own pages; switching tabs only changes
// which one shows.
FocusScope {
    id: shell
    objectName: "mainShell"

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    Item {
        id: body
        objectName: "shellBody"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: navBar.top

        Repeater {
            model: 4
            PageStack {
                required property int index
                objectName: "branchStack" + index
                anchors.fill: parent
                pages: Router.branchPages[index] || []
                visible: index === Router.branch
                focus: visible
            }
        }
    }

    NavBar {
        id: navBar
        objectName: "navBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        selectedIndex: Router.branch
        items: [
            { iconAsset: "assets/icons/nav_home.svg", label: L10n.tr.home },
            { iconAsset: "assets/icons/nav_locations.svg", label: L10n.tr.locations },
            { iconAsset: "assets/icons/nav_split.svg", label: L10n.tr.routingTab },
            { iconAsset: "assets/icons/nav_settings.svg", label: L10n.tr.settings }
        ]
        onEntryTapped: (index) => Router.switchBranch(index)
    }
}
