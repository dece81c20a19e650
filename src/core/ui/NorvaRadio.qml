import QtQuick
import Norva

// Selected when `value` equals `groupValue`; a tap emits `chosen(value)`
// while enabled.
Item {
    id: root
    property var value
    property var groupValue
    signal chosen(var value)

    readonly property bool selected: value === groupValue

    implicitWidth: NorvaSpacing.iconSize
    implicitHeight: NorvaSpacing.iconSize

    Rectangle {
        id: ring
        objectName: "radioRing"
        anchors.centerIn: parent
        width: 18
        height: 18
        radius: width / 2
        readonly property bool filledDisc: !root.selected && !root.enabled
        color: filledDisc ? NorvaColors.radioIdle : NorvaColors.transparent
        border.width: filledDisc ? 0 : 1.5
        border.color: root.selected ? NorvaColors.white : NorvaColors.radioIdle
        Rectangle {
            objectName: "radioDot"
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            color: NorvaColors.primary
            visible: root.selected
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        onClicked: root.chosen(root.value)
    }
}
