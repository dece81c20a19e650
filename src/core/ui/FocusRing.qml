import QtQuick
import Norva

// The keyboard focus ring: a stroke around its parent, a small gap outside
// the parent's edge. Controls show it while they have focus that came from
// the keyboard (`visualFocus`: Tab, Shift+Tab, a shortcut), never after a
// click. `cornerRadius` is the parent's own corner radius; the ring follows
// it at its distance.
Rectangle {
    id: ring
    objectName: "focusRing"
    property real cornerRadius: NorvaRadii.xs
    readonly property real outset: NorvaSpacing.focusRingGap + NorvaSpacing.focusRingWidth

    anchors.fill: parent
    anchors.margins: -outset
    radius: cornerRadius > 0 ? cornerRadius + outset : 0
    color: NorvaColors.transparent
    border.width: NorvaSpacing.focusRingWidth
    border.color: NorvaColors.focusRing
    z: 100
}
