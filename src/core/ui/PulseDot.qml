import QtQuick
import Norva

// A dot with a halo that grows and fades every 1600 ms.
Item {
    id: root
    property real t: 0
    // Lets a hidden view stop animating.
    property bool running: true
    // ease-out(t), cubic (0, 0, 0.58, 1)
    readonly property real eased: NorvaSpacing.easeOutAt(t)

    implicitWidth: 18
    implicitHeight: 18

    NumberAnimation on t {
        from: 0
        to: 1
        duration: 1600
        loops: Animation.Infinite
        running: root.running && root.visible
    }

    Rectangle {
        objectName: "pulseHalo"
        anchors.centerIn: parent
        width: 9 + 9 * root.eased
        height: width
        radius: width / 2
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
