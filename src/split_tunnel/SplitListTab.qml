import QtQuick
import Norva.Kit

// The frame both split-tunnel tabs share: a list of `entries` drawn by
// `rowDelegate`, the empty-state panel in its place while there is no
// entry, and the tab's buttons (the children) stacked along the bottom.
// Each tab names its list, its empty state and its panel, and gives the
// panel's texts.
Item {
    id: root
    property var entries: []
    property alias rowDelegate: list.delegate
    property alias listName: list.objectName
    property alias listSpacing: list.spacing
    property alias emptyName: empty.objectName
    property alias emptyPanelName: panel.objectName
    property alias emptyTitle: panel.title
    property alias emptyMessage: panel.message
    default property alias buttons: buttons.data

    implicitWidth: 398
    implicitHeight: 400

    ListView {
        id: list
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: buttons.top
        anchors.bottomMargin: NorvaSpacing.sm
        visible: root.entries.length > 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.entries
    }

    Flickable {
        id: empty
        anchors.fill: list
        visible: root.entries.length === 0
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, panel.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        EmptyStatePanel {
            id: panel
            width: empty.width
            y: Math.max(0, (empty.height - implicitHeight) / 2)
        }
    }

    Column {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: NorvaSpacing.xs
    }
}
