import QtQuick
import QtQuick.Templates as T

// A pill switch showing `value`; a tap (or Space/Enter while focused) emits
// `toggled(!value)` while enabled. A disabled switch is drawn at half
// opacity. The caller owns the value: the switch never flips itself, and
// the thumb does not follow a drag.
T.Switch {
    id: root
    property bool value: false
    // What a screen reader says for it: the text of the row it sits in.
    property string accessibleName
    signal toggled(bool checked)

    implicitWidth: 52
    implicitHeight: 32
    padding: 0
    spacing: 0
    opacity: enabled ? 1.0 : 0.5
    // Checkable, so that screen readers hear a toggle with its state;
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

    contentItem: null
    // The template starts a thumb drag only for a press or move over its
    // indicator; this one is a point far outside the switch, so a drag never
    // starts and a press-and-release is always a plain tap.
    indicator: Item { x: -100000; width: 1; height: 1 }

    Rectangle {
        id: track
        anchors.fill: parent
        radius: NorvaRadii.pill
        color: root.value ? NorvaColors.primary : NorvaColors.switchOff
    }
    Rectangle {
        objectName: "switchShadow"
        width: thumb.width
        height: thumb.height
        radius: width / 2
        x: thumb.x
        y: thumb.y + 2
        color: NorvaColors.switchShadow
    }
    Rectangle {
        id: thumb
        objectName: "switchThumb"
        readonly property real inset: 1.5
        width: 29
        height: 29
        radius: width / 2
        y: inset
        x: root.value ? root.width - width - inset : inset
        color: NorvaColors.white
        Behavior on x { NumberAnimation { duration: NorvaSpacing.normal; easing.type: Easing.Linear } }
    }
    onVisualFocusChanged: NorvaFocus.showRing(root, -1)
}
