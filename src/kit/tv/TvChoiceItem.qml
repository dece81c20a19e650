import QtQuick

// A row of TvChoiceList: the label, an optional second line and a radio
// mark that shows whether this is the current choice. The current choice
// takes the focus when it is built.
FocusPressable {
    id: root

    property string label
    property string secondary
    property bool current: false

    autofocus: current
    accessibleName: secondary.length > 0 ? label + ", " + secondary : label
    accessibleRole: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: current
    implicitHeight: Math.max(texts.implicitHeight, NorvaSpacing.iconSize) + 2 * 10

    Rectangle {
        anchors.fill: parent
        radius: NorvaRadii.sm
        color: root.focused ? NorvaColors.primaryLight : (root.current ? NorvaColors.selectedSurface : NorvaColors.transparent)
        Behavior on color { ColorAnimation { duration: NorvaSpacing.colour } }

        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: radio.left
            anchors.leftMargin: NorvaSpacing.sm
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            NorvaText {
                width: parent.width
                elide: Text.ElideRight
                text: root.label
                textStyle: NorvaTypography.body
                color: root.focused ? NorvaColors.background : NorvaColors.textPrimary
            }
            NorvaText {
                width: parent.width
                visible: root.secondary.length > 0
                elide: Text.ElideRight
                text: root.secondary
                textStyle: NorvaTypography.caption
                color: root.focused ? NorvaColors.background : NorvaColors.textSecondary
            }
        }
        NorvaRadio {
            id: radio
            anchors.right: parent.right
            anchors.rightMargin: NorvaSpacing.sm
            anchors.verticalCenter: parent.verticalCenter
            enabled: false
            value: true
            groupValue: root.current
            Accessible.ignored: true
        }
    }
}
