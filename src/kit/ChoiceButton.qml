import QtQuick
import QtQuick.Templates as T

// A button that stands for one choice of several (a location, a gateway, an
// app to tick): `selected` says whether it is the chosen one, and the caller
// owns it; a tap, Space, Enter or a screen reader's press emits `clicked`
// and never changes `selected` by itself.
//
// Screen readers hear it checkable, checked while selected. The template's
// own `checkable` and `checked` carry that: once assistive technology is
// active, Qt Quick writes the template's values over the attached
// Accessible.checkable and Accessible.checked, so attached values alone
// reached the reader as "not checked".
T.AbstractButton {
    id: root
    property bool selected: false

    focusPolicy: Qt.StrongFocus
    checkable: true
    checked: selected
    // The template flips `checked` before `clicked`; it goes back to
    // following `selected` at once.
    onClicked: {
        if (checked !== selected)
            checked = Qt.binding(function () { return root.selected })
    }
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }

    Accessible.role: Accessible.Button
    Accessible.ignored: !visible
    Accessible.checkable: checkable
    Accessible.checked: selected
}
