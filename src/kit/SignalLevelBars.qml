pragma ComponentBehavior: Bound
import QtQuick

// Three squares that light up one after another while something loads: one,
// two, three lit for a third of each 1050 ms cycle.
Row {
    id: root
    property real t
    // Lets a hidden view stop animating.
    property bool running: true
    readonly property int lit: Math.min(Math.max(Math.floor(t * 3), 0), 2) + 1
    readonly property var colours: [NorvaColors.primaryLight, NorvaColors.primary, NorvaColors.primaryDeep]

    spacing: 2

    NumberAnimation on t {
        from: 0
        to: 1
        duration: 1050
        loops: Animation.Infinite
        running: root.running && root.visible
    }

    Repeater {
        model: 3
        Rectangle {
            required property int index
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            color: index < root.lit ? root.colours[index] : NorvaColors.transparent
        }
    }
}
