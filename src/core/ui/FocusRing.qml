import QtQuick
import Norva

// The keyboard focus ring: a stroke around its parent, a small gap outside
// the parent's edge. Controls show it (`visible`) while they have focus that
// came from the keyboard (`visualFocus`: Tab, Shift+Tab, a shortcut), never
// after a click. `cornerRadius` is the parent's own corner radius; the ring
// follows it at its distance. The stroke itself is made only while shown,
// so a page of controls pays for no hidden rings.
Loader {
    id: ring
    objectName: "focusRing"
    property real cornerRadius: NorvaRadii.xs
    readonly property real outset: NorvaSpacing.focusRingGap + NorvaSpacing.focusRingWidth

    anchors.fill: parent
    anchors.margins: -outset
    z: 100
    active: visible

    sourceComponent: Rectangle {
        radius: ring.cornerRadius > 0 ? ring.cornerRadius + ring.outset : 0
        color: NorvaColors.transparent
        border.width: NorvaSpacing.focusRingWidth
        border.color: NorvaColors.focusRing
    }
}
