pragma ComponentBehavior: Bound
import QtQuick

// The bottom bar of the main shell. `items` holds { iconAsset, label }
// entries; a tap on one emits `entryTapped(index)`. A screen reader hears it
// as a tab list named `accessibleName`.
Rectangle {
    id: root
    property var items: []
    property int selectedIndex: 0
    property string accessibleName
    signal entryTapped(int index)

    implicitWidth: 430
    implicitHeight: NorvaSpacing.navBarHeight + NorvaInsets.bottom
    color: NorvaColors.background
    Accessible.role: Accessible.PageTabList
    Accessible.ignored: !visible
    Accessible.name: accessibleName

    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: NorvaInsets.left
        anchors.rightMargin: NorvaInsets.right
        height: NorvaSpacing.navBarHeight
        Repeater {
            model: root.items
            NavItem {
                required property int index
                required property var modelData
                objectName: "navItem" + index
                width: root.items.length > 0 ? (root.width - NorvaInsets.left - NorvaInsets.right) / root.items.length : 0
                height: NorvaSpacing.navBarHeight
                iconAsset: modelData.iconAsset
                label: modelData.label
                selected: index === root.selectedIndex
                onTapped: root.entryTapped(index)
            }
        }
    }
}
