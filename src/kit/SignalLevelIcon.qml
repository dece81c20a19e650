pragma ComponentBehavior: Bound
import QtQuick
import Norva

// One to three lit bars for a signal level, bottom-aligned in a square.
Item {
    id: root
    // A SignalLevel.NorvaSignalLevel.
    property int level: SignalLevel.NorvaSignalLevel.high
    property real size: 16

    readonly property bool low: level === SignalLevel.NorvaSignalLevel.low
    readonly property bool mid: level === SignalLevel.NorvaSignalLevel.mid
    readonly property int litCount: low ? 1 : (mid ? 2 : 3)
    readonly property color litColour: low ? NorvaColors.alert : (mid ? NorvaColors.signalMid : NorvaColors.signalHigh)
    readonly property real gap: 0.08 * width
    readonly property real barWidth: (width - 2 * gap) / 3
    readonly property var heights: [0.45, 0.70, 1.0]

    implicitWidth: size
    implicitHeight: size

    Repeater {
        model: 3
        Rectangle {
            required property int index
            objectName: "signalBar" + index
            x: index * (root.barWidth + root.gap)
            width: root.barWidth
            height: root.heights[index] * root.height
            y: root.height - height
            color: index < root.litCount ? root.litColour : NorvaColors.signalInactive
        }
    }
}
