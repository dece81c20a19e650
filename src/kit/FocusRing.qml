import QtQuick

// The keyboard focus ring of `control`: a stroke around it, a small gap
// outside its edge (or, with `inset` ≥ 0, that far inside it, for controls
// at the window's edge). It shows while the control has focus that came from
// the keyboard (`visualFocus`: Tab, Shift+Tab, a shortcut), never after a
// click. `cornerRadius` is the control's own corner radius (-1: round); the
// ring follows it at its distance. NorvaFocus.showRing makes it.
Rectangle {
    id: ring
    objectName: "focusRing"
    property Item control: null
    // Bound by NorvaFocus.showRing to the control's `visualFocus`.
    property bool shown: false
    property real cornerRadius: NorvaRadii.xs
    property real inset: -1
    readonly property real margin: inset >= 0 ? inset : -(NorvaSpacing.focusRingGap + NorvaSpacing.focusRingWidth)

    anchors.fill: parent
    anchors.margins: margin
    z: 100
    radius: cornerRadius < 0 ? height / 2 : (cornerRadius > 0 ? Math.max(0, cornerRadius - margin) : 0)
    visible: control !== null && shown
    color: NorvaColors.transparent
    border.width: NorvaSpacing.focusRingWidth
    border.color: NorvaColors.focusRing
}
