import QtQuick
import QtQuick.Templates as T

// The behaviour the checkbox and the switch share: it shows `value`, and a
// tap, Space or Enter while focused, or a screen reader's toggle or press
// emits `toggled(!value)` while enabled. The caller owns the value: the
// control never flips itself. A press that moves stays a tap (there is no
// thumb to drag). Each control draws itself over this.
T.AbstractButton {
    id: root
    property bool value: false
    // What a screen reader says for it: the text of the row it sits in.
    property string accessibleName
    signal toggled(bool checked)

    padding: 0
    spacing: 0
    // Checkable, so that screen readers hear a check box with its state;
    // `checked` always follows `value`.
    checkable: true
    checked: value
    focusPolicy: Qt.StrongFocus

    onClicked: {
        root.toggled(!root.value)
        root.followValue()
    }
    // The template flips `checked` before `clicked`; unless the caller took
    // the new value, `checked` goes back to showing `value`.
    function followValue() {
        if (checked !== value)
            checked = Qt.binding(function () { return root.value })
    }
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }

    Accessible.role: Accessible.CheckBox
    Accessible.ignored: !visible
    Accessible.name: accessibleName
    Accessible.checkable: true
    Accessible.checked: value
    Accessible.onToggleAction: root.clicked()
    Accessible.onPressAction: root.clicked()
}
