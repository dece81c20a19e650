import QtQuick
import QtQuick.Templates as T

// The one button of the desktop screens: three looks, two sizes, an optional
// leading view, a loading state that shows a spinner instead of the label,
// and a pressed look that lasts at least `minimumPressMs` so that a quick
// click is still seen.
//
// `enabled` false means "no action"; while `loading` taps are ignored too.
// A completed tap while active emits `clicked`. From the keyboard, Tab
// reaches it, Space (press and release) or Enter activates it and the focus
// ring shows; a loading button keeps its focus but ignores both keys.
T.AbstractButton {
    id: root

    enum Type { Primary, Secondary, Tertiary }
    enum Size { Regular, Small }

    property int type: NorvaButton.Primary
    property int size: NorvaButton.Regular
    property string label
    property bool loading: false
    property Component leading: null
    property int minimumPressMs: 160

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

    // Starts the pressed look (pointer down or Space down).
    function latch() {
        releaseTimer.stop()
        pressStart = Date.now()
        latched = true
    }

    // Enter and Return: a press and release in one, with the same latch.
    function activateFromKey(event) {
        event.accepted = true
        if (!active || event.isAutoRepeat)
            return
        latch()
        release()
        clicked()
    }

    onActiveChanged: if (!active) release()
    onPressedChanged: {
        if (pressed && active)
            latch()
        else if (!pressed)
            release()
    }

    text: label
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.ignored: !visible
    Accessible.name: label
    Accessible.onPressAction: if (active) clicked()

    Keys.onReturnPressed: (event) => activateFromKey(event)
    Keys.onEnterPressed: (event) => activateFromKey(event)
    // While loading, Space must not reach the button's own handling.
    Keys.onSpacePressed: (event) => { event.accepted = !root.active }
    Keys.onReleased: (event) => { event.accepted = event.key === Qt.Key_Space && !root.active }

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

    // While loading, the pointer is held off the button (a disabled button
    // gets no pointer events anyway).
    MouseArea {
        anchors.fill: parent
        enabled: root.loading
        acceptedButtons: Qt.AllButtons
    }

    onVisualFocusChanged: NorvaFocus.showRing(root, NorvaRadii.xs)
}
