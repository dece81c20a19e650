pragma Singleton
import QtQuick

// The client's colour slots. Every view takes its colours from here.
QtObject {
    readonly property color background: "#090311"
    readonly property color surface: "#1C1724"
    readonly property color selectedSurface: "#2B124B"
    readonly property color placeholder: "#2D0056"
    readonly property color primary: "#9747FF"
    readonly property color primaryDark: "#8033EE"
    readonly property color primaryDeep: "#6B00F6"
    readonly property color primaryLight: "#CEA8FF"
    readonly property color primarySoft: "#C79CFF"
    readonly property color textPrimary: "#FAFAFA"
    readonly property color textSecondary: "#B4B4B4"
    readonly property color error: "#D4183D"
    readonly property color primaryPressed: "#8839EF"
    readonly property color alert: "#F95721"
    readonly property color grey: "#6E6E6E"
    readonly property color outline: Qt.rgba(0x97 / 255, 0x47 / 255, 1, 0.4)
    readonly property color outlineFocused: "#9747FF"
    readonly property color control: "#404040"
    readonly property color controlPressed: "#4C4C4C"
    readonly property color controlDisabled: "#353535"
    readonly property color switchOff: "#C5C5C5"
    readonly property color signalMid: "#FFD964"
    readonly property color signalHigh: "#6FCF97"
    readonly property color signalInactive: "#817F85"
    readonly property color signalGood: "#5BF89C"

    // Colours the kit's pieces use beyond the slots.
    readonly property color white: "#FFFFFF"
    readonly property color black: "#000000"
    readonly property color transparent: "transparent"
    readonly property color secondaryPressed: "#130A1E"
    readonly property color tertiaryPressedText: "#EEE0FF"
    readonly property color tabSelectedText: "#1C1C1C"
    readonly property color radioIdle: Qt.rgba(1, 1, 1, 89 / 255)
    readonly property color switchShadow: Qt.rgba(0, 0, 0, 26 / 255)
    readonly property color blobLight: "#B276FF"
    readonly property color blobVivid: "#972EFF"
    readonly property color backdropMuted: "#8961BE"
    readonly property color barrier: Qt.rgba(0, 0, 0, 0.54)
    readonly property color tvBarrier: Qt.rgba(0, 0, 0, 0.65)
    // The keyboard focus ring around the focused control.
    readonly property color focusRing: "#CEA8FF"

    // `c` with its alpha multiplied by `alpha`.
    function withAlpha(c, alpha) {
        return Qt.rgba(c.r, c.g, c.b, c.a * alpha)
    }
}
