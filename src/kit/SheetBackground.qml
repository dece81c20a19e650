import QtQuick

// The sheet behind dialogs: surface colour, rounded top corners, square
// bottom corners. It takes the taps that land on the sheet, so they never
// reach the barrier behind.
Item {
    id: root
    property color color: NorvaColors.surface
    property real radius: NorvaRadii.sheet

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.color
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(parent.height, Math.max(0, parent.height - root.radius))
        color: root.color
    }
    MouseArea {
        anchors.fill: parent
    }
}
