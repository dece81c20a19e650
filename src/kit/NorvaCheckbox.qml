import QtQuick
import QtQuick.Templates as T
import Norva

// Shows `value`; a tap (or Space/Enter while focused) emits
// `toggled(!value)` while enabled. A disabled checkbox looks the same and
// ignores taps. The caller owns the value: the box never ticks itself.
T.CheckBox {
    id: root
    property bool value: false
    // What a screen reader says for it: the text of the row it sits in.
    property string accessibleName
    signal toggled(bool checked)

    implicitWidth: NorvaSpacing.iconSize
    implicitHeight: NorvaSpacing.iconSize
    padding: 0
    spacing: 0
    // Checkable, so that screen readers hear a check box with its state;
    // `checked` always follows `value`.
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

    indicator: null
    contentItem: null

    SvgIcon {
        anchors.fill: parent
        assetPath: root.value ? "assets/icons/checkbox_on.svg" : "assets/icons/checkbox_off.svg"
        size: NorvaSpacing.iconSize
        color: NorvaColors.primary
    }
    onVisualFocusChanged: NorvaFocus.showRing(root, NorvaRadii.xs)
}
