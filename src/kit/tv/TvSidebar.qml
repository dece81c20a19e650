pragma ComponentBehavior: Bound
import QtQuick
import Norva

// The TV shell's navigation rail: the profile header, the four pages and
// log-out. It is 56 wide with icons only, and widens to 216 with labels
// while anything in it has the focus. Up and Down move between its entries;
// Right leaves it for the page.
FocusScope {
    id: sidebar
    objectName: "tvSidebar"

    property int selectedIndex: 0
    property string title
    readonly property bool expanded: activeFocus

    signal profileRequested()
    signal logoutRequested()
    signal pageChosen(int index)

    // The entry of page `index`: a navigation entry, or the header for any
    // other page (the profile).
    function entryAt(index) {
        const slot = repeater.itemAt(index)
        return slot ? slot.children[0] : header
    }

    // Gives the focus to the selected page's entry.
    function focusSelected() {
        entryAt(selectedIndex).forceActiveFocus(Qt.OtherFocusReason)
    }

    implicitWidth: expanded ? 216 : 56
    width: implicitWidth
    Behavior on width { NumberAnimation { duration: NorvaSpacing.normal } }
    Accessible.role: Accessible.PageTabList
    Accessible.name: L10n.tr.mainNavigation

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    component Entry: FocusPressable {
        id: entry
        property string iconAsset
        property string label
        property string secondLine
        property bool selected: false
        property bool tile: false

        readonly property bool wide: width > 80
        readonly property color ink: focused ? NorvaColors.background : NorvaColors.textPrimary

        width: parent ? parent.width : 0
        height: secondLine.length > 0 && sidebar.expanded ? 52 : 40
        accessibleName: label
        Accessible.checkable: !tile
        Accessible.checked: selected
        Behavior on height { NumberAnimation { duration: NorvaSpacing.colour } }

        Rectangle {
            anchors.fill: parent
            radius: NorvaRadii.sm
            color: entry.focused ? NorvaColors.primaryLight : (entry.selected ? NorvaColors.selectedSurface : NorvaColors.transparent)
            Behavior on color { ColorAnimation { duration: NorvaSpacing.colour } }

            Item {
                id: iconBox
                x: entry.wide ? NorvaSpacing.xs : (parent.width - width) / 2
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                Rectangle {
                    anchors.fill: parent
                    visible: entry.tile
                    radius: NorvaRadii.xs
                    color: NorvaColors.primary
                }
                SvgIcon {
                    anchors.centerIn: parent
                    assetPath: entry.iconAsset
                    size: entry.tile ? 14 : 20
                    color: entry.tile ? NorvaColors.textPrimary : entry.ink
                }
            }
            Column {
                visible: entry.wide
                anchors.left: iconBox.right
                anchors.leftMargin: NorvaSpacing.xs
                anchors.right: parent.right
                anchors.rightMargin: NorvaSpacing.xs
                anchors.verticalCenter: parent.verticalCenter
                NorvaText {
                    objectName: "tvSidebarEntryLabel"
                    width: parent.width
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    text: entry.label
                    textStyle: NorvaTypography.buttonSmall
                    color: entry.ink
                }
                NorvaText {
                    width: parent.width
                    visible: entry.secondLine.length > 0 && sidebar.expanded
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    text: entry.secondLine
                    textStyle: NorvaTypography.smallStrong
                    color: entry.focused ? NorvaColors.background : NorvaColors.textSecondary
                }
            }
        }
    }

    Column {
        id: column
        x: NorvaSpacing.xs
        y: NorvaSpacing.xs
        width: sidebar.width - 2 * NorvaSpacing.xs
        height: sidebar.height - 2 * NorvaSpacing.xs

        readonly property real fixedHeight: header.height + 4 + 4 * (40 + 4) + logout.height + 4
        readonly property real gap: Math.max(0, (height - fixedHeight) / 2)

        Entry {
            id: header
            objectName: "tvSidebarProfile"
            tile: true
            iconAsset: "assets/icons/key.svg"
            label: sidebar.title.length > 0 ? sidebar.title : "Norva"
            secondLine: L10n.tr.profile
            onPressed: sidebar.profileRequested()
        }
        Item { width: 1; height: 4 + column.gap }
        Repeater {
            id: repeater
            model: [
                { icon: "assets/icons/nav_home.svg", label: L10n.tr.home },
                { icon: "assets/icons/nav_locations.svg", label: L10n.tr.locations },
                { icon: "assets/icons/nav_split.svg", label: L10n.tr.routing },
                { icon: "assets/icons/nav_settings.svg", label: L10n.tr.settings }
            ]
            delegate: Column {
                id: slot
                required property var modelData
                required property int index
                width: column.width
                Entry {
                    id: navEntry
                    objectName: "tvSidebarNav" + slot.index
                    iconAsset: slot.modelData.icon
                    label: slot.modelData.label
                    selected: slot.index === sidebar.selectedIndex
                    accessibleRole: Accessible.PageTab
                    onPressed: sidebar.pageChosen(slot.index)
                }
                Item { width: 1; height: 4 }
            }
        }
        Item { width: 1; height: column.gap }
        Entry {
            id: logout
            objectName: "tvSidebarLogout"
            iconAsset: "assets/icons/logout.svg"
            label: L10n.tr.logOut
            onPressed: sidebar.logoutRequested()
        }
    }
}
