pragma ComponentBehavior: Bound
import QtQuick

// One to three lit bars for a signal level, bottom-aligned in a square.
Item {
    id: root
    enum Level { Low, Mid, High }
    property int level: SignalLevelIcon.High
    property real size: 16

    readonly property int litCount: level === SignalLevelIcon.Low ? 1 : (level === SignalLevelIcon.Mid ? 2 : 3)
    readonly property color litColour: level === SignalLevelIcon.Low ? NorvaColors.alert
                                       : (level === SignalLevelIcon.Mid ? NorvaColors.signalMid : NorvaColors.signalHigh)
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
