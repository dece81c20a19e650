pragma Singleton
import QtQuick
import Norva

// Spacing steps 1 to 6, and the fixed sizes the kit's pieces share.
QtObject {
    readonly property real xxs: 4
    readonly property real xs: 8
    readonly property real sm: 12
    readonly property real md: 16
    readonly property real lg: 24
    readonly property real xl: 32

    // Fixed measures of the kit.
    readonly property real captionHeight: 28
    readonly property real navBarHeight: 50
    readonly property real headerHeight: 52
    readonly property real fieldHeight: 56
    readonly property real buttonMinHeight: 48
    readonly property real iconSize: 24
    readonly property real hairline: 1
    // The keyboard focus ring: stroke width and the gap to the control.
    readonly property real focusRingWidth: 2
    readonly property real focusRingGap: 2

    // Motion: durations in ms, and the two cubic curves for Easing.Bezier.
    // Every transition's duration goes through motion() (the tokens below
    // already do), so that NorvaMotion.scale (1 in the client, 0 under
    // test) sets the pace of all of them; looping decorations do not.
    readonly property real motionScale: NorvaMotion.scale
    readonly property int fast: motion(100)
    readonly property int normal: motion(150)
    readonly property int colour: motion(120)
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]

    // A transition's duration of `ms` at the current pace.
    function motion(ms) {
        return Math.round(ms * motionScale)
    }

    // The ease-out curve at `t` (0..1), for views that drive their own clock.
    function easeOutAt(t) {
        return cubicBezierAt(0, 0, 0.58, 1, t)
    }

    function cubicBezierAt(x1, y1, x2, y2, t) {
        if (t <= 0)
            return 0
        if (t >= 1)
            return 1
        // Find s with x(s) = t by bisection, then return y(s).
        let lo = 0, hi = 1, s = t
        for (let i = 0; i < 30; ++i) {
            s = (lo + hi) / 2
            const x = 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s
            if (x < t)
                lo = s
            else
                hi = s
        }
        return 3 * (1 - s) * (1 - s) * s * y1 + 3 * (1 - s) * s * s * y2 + s * s * s
    }
}
