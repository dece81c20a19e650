import QtQuick

// A pill switch over `ValueToggle`: it shows `value`, and asks for the other
// one through `toggled`; the thumb slides to the value shown and does not
// follow a drag. A disabled switch is drawn at half opacity.
ValueToggle {
    id: root

    implicitWidth: 52
    implicitHeight: 32
    opacity: enabled ? 1.0 : 0.5

    Rectangle {
        id: track
        anchors.fill: parent
        radius: NorvaRadii.pill
        color: root.value ? NorvaColors.primary : NorvaColors.switchOff
    }
    Rectangle {
        objectName: "switchShadow"
        width: thumb.width
        height: thumb.height
        radius: width / 2
        x: thumb.x
        y: thumb.y + 2
        color: NorvaColors.switchShadow
    }
    Rectangle {
        id: thumb
        objectName: "switchThumb"
        readonly property real inset: 1.5
        width: 29
        height: 29
        radius: width / 2
        y: inset
        x: root.value ? root.width - width - inset : inset
        color: NorvaColors.white
        Behavior on x { NumberAnimation { duration: NorvaSpacing.normal; easing.type: Easing.Linear } }
    }
    onVisualFocusChanged: NorvaFocus.showRing(root, -1)
}
