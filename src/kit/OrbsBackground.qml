pragma ComponentBehavior: Bound
import QtQuick

// Eight coloured squares that twinkle while `busy`. Turning busy on fades the
// twinkle in over 400 ms; turning it off fades back to full opacity over
// 900 ms and then stops the loop.
Item {
    id: root
    property bool busy: false

    property real loopValue: 0
    property real strength: 0
    property bool loopRunning: false

    readonly property var squares: [
        { edge: 33.67, colour: NorvaColors.primary,      top: 0.08, topOffset: 0,     right: 67.33, phase: 0.0 },
        { edge: 33.67, colour: NorvaColors.primaryLight, top: 0.08, topOffset: 0,     right: 0,     phase: 0.62 },
        { edge: 33.67, colour: NorvaColors.primaryDeep,  top: 0.08, topOffset: 33.67, right: 33.33, phase: 0.27 },
        { edge: 37,    colour: NorvaColors.primaryDeep,  top: 0.46, topOffset: 0,     left: -2,     phase: 0.84 },
        { edge: 37,    colour: NorvaColors.primaryLight, top: 0.46, topOffset: 37,    left: -2,     phase: 0.45 },
        { edge: 37,    colour: NorvaColors.primary,      top: 0.46, topOffset: 37,    left: 35,     phase: 0.13 },
        { edge: 30,    colour: NorvaColors.primary,      top: 0.88, topOffset: -30,   right: 27,    phase: 0.71 },
        { edge: 30,    colour: NorvaColors.primaryLight, top: 0.88, topOffset: 0,     right: -3,    phase: 0.93 }
    ]

    function opacityOf(phase) {
        if (strength === 0)
            return 1
        const cycle = (loopValue + phase) % 1
        const twinkle = (Math.sin(cycle * 2 * Math.PI) * 0.5 + 0.5) * 0.75 + 0.25
        return 1 + strength * (twinkle - 1)
    }

    Component.onCompleted: {
        strength = busy ? 1 : 0
        loopRunning = busy
    }

    onBusyChanged: {
        if (busy) {
            loopRunning = true
            fadeOut.stop()
            fadeIn.restart()
        } else {
            fadeIn.stop()
            // The way back takes the part of 900 ms that is left to undo.
            fadeOut.duration = Math.max(1, Math.round(900 * strength))
            fadeOut.restart()
        }
    }

    NumberAnimation {
        target: root
        property: "loopValue"
        from: 0
        to: 1
        duration: 1800
        loops: Animation.Infinite
        running: root.loopRunning
    }
    NumberAnimation {
        id: fadeIn
        target: root
        property: "strength"
        to: 1
        duration: 400
    }
    NumberAnimation {
        id: fadeOut
        target: root
        property: "strength"
        to: 0
        duration: 900
        easing.type: Easing.Bezier
        easing.bezierCurve: NorvaSpacing.easeOut
        onFinished: if (root.strength === 0) root.loopRunning = false
    }

    Repeater {
        model: root.squares.length
        Rectangle {
            required property int index
            readonly property var spec: root.squares[index]
            objectName: "orb" + index
            width: spec.edge
            height: spec.edge
            y: spec.top * root.height + spec.topOffset
            x: spec.left !== undefined ? spec.left : root.width - spec.right - spec.edge
            color: spec.colour
            opacity: root.opacityOf(spec.phase)
        }
    }
}
