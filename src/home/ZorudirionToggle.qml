import QtQuick
import QtQuick.Templates as T
import Norva
import Norva.Kit

// The power button: a 140 × 140 box showing the connection state (a spinner
// while connecting or reconnecting, or while `checking` whether a tunnel
// runs; else the power icon). Connected gives it
// a radial gradient of the primary colour and a glow; the look changes over
// 320 ms. Every change of state pulses the box (1 → 1.12 → 1 over 360 ms).
// The whole box takes the tap; it is never disabled (the action ignores taps
// while busy). Space and Enter press it too. `text` names it for a screen
// reader; it is not drawn.
T.AbstractButton {
    id: root
    // An EngineRecords.VpnZorudirionState.
    property int zorudirionState: EngineRecords.VpnZorudirionState.disconnected
    // Not yet known whether a tunnel runs (the page names it so in `text`).
    property bool checking: false

    readonly property bool connected: zorudirionState === EngineRecords.VpnZorudirionState.connected
    readonly property bool busy: checking || zorudirionState === EngineRecords.VpnZorudirionState.connecting
                                 || zorudirionState === EngineRecords.VpnZorudirionState.reconnecting
    readonly property color plainColour: NorvaColors.surface

    implicitWidth: 140
    implicitHeight: 140
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    // What a press does, as the page sets `text` ("Connect" / "Disconnect"),
    // or "Checking the VPN" while that is not known yet.
    Accessible.name: text
    Accessible.ignored: !visible

    // 0 = the plain look, 1 = the connected look.
    property real look: connected ? 1 : 0
    Behavior on look {
        NumberAnimation { duration: NorvaSpacing.motion(320); easing.type: Easing.Bezier; easing.bezierCurve: NorvaSpacing.easeInOut }
    }

    // The pulse, driven from 0 to 1 on every change of state.
    property real pulse: 1
    property int shownState: -1
    onZorudirionStateChanged: {
        if (shownState !== -1 && shownState !== zorudirionState)
            pulseAnimation.restart()
        shownState = zorudirionState
    }
    Component.onCompleted: shownState = zorudirionState
    NumberAnimation {
        id: pulseAnimation
        target: root
        property: "pulse"
        from: 0
        to: 1
        duration: NorvaSpacing.motion(360)
        easing.type: Easing.Bezier
        easing.bezierCurve: NorvaSpacing.easeOut
        onStopped: root.pulse = 1
    }
    readonly property real pulseScale: pulse < 0.4 ? 1 + 0.12 * (pulse / 0.4) : 1.12 - 0.12 * ((pulse - 0.4) / 0.6)

    background: Item {
        scale: root.pulseScale
        // The glow and the gradient of the connected look, faded in by `look`.
        GlowBox {
            objectName: "toggleLitLook"
            x: -glowSize
            y: -glowSize
            width: parent.width + 2 * glowSize
            height: parent.height + 2 * glowSize
            glowSize: 28
            cornerRadius: NorvaRadii.xs
            fillColor: root.plainColour
            gradientColor: NorvaColors.primary
            glowColor: NorvaColors.withAlpha(NorvaColors.primary, 0.8)
            opacity: root.look
            visible: opacity > 0
        }
        Rectangle {
            anchors.fill: parent
            radius: NorvaRadii.xs
            color: root.plainColour
            opacity: 1 - root.look
        }
        Rectangle {
            objectName: "toggleFocusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: NorvaRadii.xs + 3
            color: NorvaColors.transparent
            border.width: 2
            border.color: NorvaColors.outlineFocused
            visible: root.visualFocus
        }
    }

    contentItem: Item {
        scale: root.pulseScale
        Spinner {
            objectName: "toggleSpinner"
            anchors.centerIn: parent
            size: 56
            strokeWidth: 5
            visible: root.busy
            running: root.busy
        }
        SvgIcon {
            objectName: root.connected ? "powerOnIcon" : "powerOffIcon"
            anchors.centerIn: parent
            visible: !root.busy
            size: 100
            color: NorvaColors.textPrimary
            assetPath: root.connected ? "assets/icons/circle_power.svg" : "assets/icons/power_off.svg"
        }
    }
}
