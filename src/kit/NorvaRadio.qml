import QtQuick
import QtQuick.Templates as T

// Selected when `value` equals `groupValue`; a tap (or Space/Enter while
// focused) emits `chosen(value)` while enabled. The caller owns the
// selection: the radio never checks itself.
T.RadioButton {
    id: root
    property var value
    property var groupValue
    // What a screen reader says for it: the text of the row it sits in.
    property string accessibleName
    signal chosen(var value)

    readonly property bool selected: value === groupValue

    implicitWidth: NorvaSpacing.iconSize
    implicitHeight: NorvaSpacing.iconSize
    padding: 0
    spacing: 0
    checkable: false
    autoExclusive: false
    checked: selected
    focusPolicy: Qt.StrongFocus

    onClicked: root.chosen(root.value)
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }

    Accessible.role: Accessible.RadioButton
    Accessible.ignored: !visible
    Accessible.name: accessibleName
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: root.clicked()

    indicator: null
    contentItem: null

    Rectangle {
        id: ring
        objectName: "radioRing"
        anchors.centerIn: parent
        width: 18
        height: 18
        radius: width / 2
        readonly property bool filledDisc: !root.selected && !root.enabled
        color: filledDisc ? NorvaColors.radioIdle : NorvaColors.transparent
        border.width: filledDisc ? 0 : 1.5
        border.color: root.selected ? NorvaColors.white : NorvaColors.radioIdle
        Rectangle {
            objectName: "radioDot"
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            color: NorvaColors.primary
            visible: root.selected
        }
    }
    onVisualFocusChanged: NorvaFocus.showRing(root, -1)
}
