import QtQuick
import Norva

// A turning ring (no `value`) or a still progress arc (`value` in 0..1,
// clamped; values outside draw nothing or a full circle).
Item {
    id: root
    property var value: undefined
    property real size: 24
    property real strokeWidth: 2
    property color color: NorvaColors.primary
    // Lets a hidden spinner stop turning.
    property bool running: true

    readonly property bool determinate: typeof value === "number"

    implicitWidth: size
    implicitHeight: size

    ArcItem {
        id: arc
        objectName: "spinnerArc"
        anchors.fill: parent
        color: root.color
        strokeWidth: root.strokeWidth
        sweep: root.determinate ? root.value : 0.75
        rotation: 0
    }

    NumberAnimation {
        target: arc
        property: "rotation"
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: !root.determinate && root.running && root.visible
        onRunningChanged: if (!running) arc.rotation = 0
    }
}
