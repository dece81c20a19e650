import QtQuick

// A dot with a halo that grows and fades every 1600 ms.
//
// The halo is stepped by a timer at 12.5 Hz (20 steps per cycle) rather
// than animated at the display rate: the dot sits on screens that stay open
// for hours, and a display-rate animation would repaint the window some 60
// times a second for a halo a few pixels wide. Each step moves only the
// halo's scale and opacity, so the scene graph has no geometry to rebuild.
Item {
    id: root
    property real t: 0
    // Lets a hidden view stop animating.
    property bool running: true
    // ease-out(t), cubic (0, 0, 0.58, 1)
    readonly property real eased: NorvaSpacing.easeOutAt(t)

    readonly property int stepsPerCycle: 20

    implicitWidth: 18
    implicitHeight: 18

    Timer {
        interval: 1600 / root.stepsPerCycle
        repeat: true
        running: root.running && root.visible
        onTriggered: root.t = ((Math.round(root.t * root.stepsPerCycle) + 1) % root.stepsPerCycle) / root.stepsPerCycle
    }

    Rectangle {
        objectName: "pulseHalo"
        anchors.centerIn: parent
        // Diameter 9 + 9 × eased, drawn as a scaled 18 px circle.
        width: 18
        height: 18
        radius: 9
        scale: 0.5 + 0.5 * root.eased
        color: NorvaColors.primary
        opacity: (1 - root.eased) * 0.45
    }
    Rectangle {
        anchors.centerIn: parent
        width: 9
        height: 9
        radius: 4.5
        color: NorvaColors.primary
    }
}
