pragma ComponentBehavior: Bound

import QtQuick
import Norva.Kit

// Shows the child that `componentFor(key)` makes; a user declares its own
// `function componentFor(key)` returning the Component for a key. When `key`
// changes, the new child grows from 0.85 to 1.0 about its centre while fading
// in, and the old one does the reverse and is then released. A child that
// declares `switchKey` gets the key it was made for.
Item {
    id: root
    property string key
    property int duration: NorvaSpacing.motion(300)

    property Slot current: null
    property bool ready: false

    implicitWidth: Math.max(first.implicitWidth, second.implicitWidth)
    implicitHeight: Math.max(first.implicitHeight, second.implicitHeight)

    function componentFor(key: string): Component {
        return null
    }

    function show() {
        const next = current === first ? second : first
        const old = current
        next.finish()
        next.switchKey = key
        next.sourceComponent = componentFor(key)
        current = next
        if (old === null) {
            next.opacity = 1
            next.scale = 1
            return
        }
        next.enter()
        old.leave()
    }

    Component.onCompleted: {
        ready = true
        show()
    }
    onKeyChanged: if (ready) show()

    // Holds one child (ComponentHost makes it in the context its Component
    // was declared in, so a user's Components may be bound to theirs) and
    // moves it in or out.
    component Slot: ComponentHost {
        id: slot
        property string switchKey
        property bool leaving: false
        anchors.centerIn: parent
        opacity: 0
        scale: 0.85

        onItemChanged: if (item && item.hasOwnProperty("switchKey")) item.switchKey = switchKey

        function enter() {
            leaving = false
            motion.from = 0
            motion.to = 1
            motion.restart()
        }
        function leave() {
            leaving = true
            motion.from = 1
            motion.to = 0
            motion.restart()
        }
        function finish() {
            motion.stop()
            if (leaving) {
                leaving = false
                sourceComponent = null
            }
        }

        property real progress: 0
        onProgressChanged: {
            opacity = progress
            scale = 0.85 + 0.15 * progress
        }
        NumberAnimation {
            id: motion
            target: slot
            property: "progress"
            duration: root.duration
            easing.type: Easing.Bezier
            easing.bezierCurve: NorvaSpacing.easeInOut
            onStopped: slot.finish()
        }
    }

    Slot { id: first }
    Slot { id: second }
}
