import QtQuick
import Norva
import Norva.Kit

// The TV home page's power button: a 72 × 72 box (a spinner while busy, else
// the power icon), the connected look's gradient, and a glow while focused.
// Select, Enter, the keypad's Enter or a tap press it; it is never disabled
// (the action ignores presses while busy).
FocusPressable {
    id: root

    // An EngineRecords.VpnZorudirionState.
    property int zorudirionState: EngineRecords.VpnZorudirionState.disconnected
    // Not yet known whether a tunnel runs: busy as well.
    property bool checking: false
    readonly property bool connected: zorudirionState === EngineRecords.VpnZorudirionState.connected
    readonly property bool busy: checking || zorudirionState === EngineRecords.VpnZorudirionState.connecting
                                 || zorudirionState === EngineRecords.VpnZorudirionState.reconnecting

    implicitWidth: 72
    implicitHeight: 72
    glowOnFocus: true
    glowRadius: NorvaRadii.xs

    // 0 = the plain look, 1 = the connected look.
    property real look: connected ? 1 : 0
    Behavior on look { NumberAnimation { duration: NorvaSpacing.colour } }

    GlowBox {
        objectName: "tvToggleLitLook"
        anchors.fill: parent
        glowSize: 0
        cornerRadius: NorvaRadii.xs
        fillColor: NorvaColors.surface
        gradientColor: NorvaColors.primary
        glowColor: NorvaColors.transparent
        opacity: root.look
        visible: opacity > 0
    }
    Rectangle {
        anchors.fill: parent
        radius: NorvaRadii.xs
        color: NorvaColors.surface
        opacity: 1 - root.look
    }
    Rectangle {
        anchors.fill: parent
        radius: NorvaRadii.xs
        color: NorvaColors.transparent
        border.width: root.focused ? 2 : 0
        border.color: NorvaColors.primaryLight
    }
    Spinner {
        objectName: "tvToggleSpinner"
        anchors.centerIn: parent
        size: 32
        strokeWidth: 3
        visible: root.busy
        running: root.busy
    }
    SvgIcon {
        objectName: root.connected ? "tvPowerOnIcon" : "tvPowerOffIcon"
        anchors.centerIn: parent
        visible: !root.busy
        size: 40
        color: NorvaColors.textPrimary
        assetPath: root.connected ? "assets/icons/circle_power.svg" : "assets/icons/power_off.svg"
    }
}
