pragma Singleton
import QtQuick

// Keyboard focus rings, made on demand: a control calls showRing from its
// `onVisualFocusChanged`, and the first time it has keyboard focus its ring
// (FocusRing) is made as its child; from then on the ring shows and hides
// with `visualFocus` by itself. A page of controls that never see the
// keyboard pays for no rings.
QtObject {
    readonly property Component ringComponent: Component {
        FocusRing {}
    }

    // `cornerRadius`: the control's corner radius, -1 when it is round;
    // `inset`: draw the ring that far inside the control (omitted: outside).
    function showRing(control, cornerRadius, inset) {
        if (!control || !control.visualFocus)
            return
        const children = control.children
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === "focusRing")
                return
        }
        const ring = ringComponent.createObject(control, {
            control: control,
            shown: Qt.binding(() => control.visualFocus),
            cornerRadius: cornerRadius,
            inset: inset === undefined ? -1 : inset
        })
        if (!ring)
            console.warn("focus ring could not be made:", ringComponent.errorString())
    }
}
