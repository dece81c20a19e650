pragma Singleton
import QtQuick

// Corner radii, steps 1 to 5.
QtObject {
    readonly property real xs: 4
    readonly property real sm: 6
    readonly property real md: 8
    readonly property real lg: 10
    readonly property real xl: 14

    // Beyond the steps: dialog sheets' top corners, pills, tiny tiles.
    readonly property real sheet: 20
    readonly property real pill: 100
    readonly property real tiny: 2
}
