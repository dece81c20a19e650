import QtQuick
import Norva

// The one button of the desktop screens: three looks, two sizes, an optional
// leading view, a loading state that shows a spinner instead of the label,
// and a pressed look that lasts at least `minimumPressMs` so that a quick
// click is still seen.
//
// `enabled` false means "no action"; while `loading` taps are ignored too.
// A completed tap while active emits `clicked`.
Item {
    id: root

    enum Type { Primary, Secondary, Tertiary }
    enum Size { Regular, Small }

    property int type: NorvaButton.Primary
    property int size: NorvaButton.Regular
    property string label
    property bool loading: false
    property Component leading: null
    property int minimumPressMs: 160

    signal clicked()

    readonly property bool active: enabled && !loading
    readonly property bool pressedLook: latched
    property bool latched: false
    property double pressStart: 0

    readonly property bool isSmall: size === NorvaButton.Small
    readonly property bool secondarySmall: type === NorvaButton.Secondary && isSmall

    implicitWidth: (loading ? loader.width : row.implicitWidth) + 2 * NorvaSpacing.lg
    implicitHeight: Math.max((loading ? loader.height : row.implicitHeight)
                             + 2 * (isSmall ? NorvaSpacing.xs : NorvaSpacing.sm),
                             isSmall ? 0 : NorvaSpacing.buttonMinHeight)

    opacity: active || secondarySmall ? 1.0 : 0.6
    scale: latched ? 0.96 : 1.0
    Behavior on scale {
        NumberAnimation { duration: NorvaSpacing.fast; easing.type: Easing.Bezier; easing.bezierCurve: NorvaSpacing.easeOut }
    }

    function backgroundColour() {
        switch (type) {
        case NorvaButton.Primary:
            return latched ? NorvaColors.primaryPressed : NorvaColors.primary
        case NorvaButton.Secondary:
            if (isSmall)
                return latched ? NorvaColors.controlPressed : (active ? NorvaColors.control : NorvaColors.controlDisabled)
            return latched ? NorvaColors.secondaryPressed : NorvaColors.background
        default:
            return NorvaColors.transparent
        }
    }

    function labelColour() {
        if (type === NorvaButton.Tertiary)
            return latched ? NorvaColors.tertiaryPressedText : NorvaColors.white
        if (type === NorvaButton.Secondary && !active)
            return NorvaColors.textSecondary
        return NorvaColors.white
    }

    // Ends the pressed look, at the earliest minimumPressMs after the press.
    function release() {
        if (!latched)
            return
        const elapsed = pressStart > 0 ? Date.now() - pressStart : 0
        const remaining = minimumPressMs - elapsed
        if (remaining > 0) {
            releaseTimer.interval = remaining
            releaseTimer.restart()
        } else {
            latched = false
        }
    }

    onActiveChanged: if (!active) release()

    Rectangle {
        id: background
        anchors.fill: parent
        radius: NorvaRadii.xs
        color: root.backgroundColour()
        border.width: root.type === NorvaButton.Secondary && !root.isSmall ? NorvaSpacing.hairline : 0
        border.color: NorvaColors.primary
        Behavior on color { ColorAnimation { duration: NorvaSpacing.fast } }
    }

    Row {
        id: row
        objectName: "norvaButtonLabel"
        anchors.centerIn: parent
        visible: !root.loading
        spacing: leadingLoader.active ? NorvaSpacing.xs : 0
        Loader {
            id: leadingLoader
            anchors.verticalCenter: parent.verticalCenter
            active: root.leading !== null
            sourceComponent: root.leading
        }
        NorvaText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textStyle: root.isSmall ? NorvaTypography.buttonSmall : NorvaTypography.button
            color: root.labelColour()
        }
    }

    Item {
        id: loader
        objectName: "norvaButtonLoader"
        anchors.centerIn: parent
        width: 18
        height: 18
        visible: root.loading
        Spinner {
            anchors.fill: parent
            size: 18
            strokeWidth: 2
            running: root.loading
            color: root.type === NorvaButton.Primary ? NorvaColors.white : NorvaColors.primary
        }
    }

    Timer {
        id: releaseTimer
        repeat: false
        onTriggered: root.latched = false
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.active
        onPressed: {
            releaseTimer.stop()
            root.pressStart = Date.now()
            root.latched = true
        }
        onReleased: root.release()
        onCanceled: root.release()
        onClicked: if (root.active) root.clicked()
    }
}
