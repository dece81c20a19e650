import QtQuick

// The TV layout's text field. The box is a FocusPressable (it takes the
// focus when built, with `autofocus`); pressing it moves the focus into the
// text input, where the keys type. Enter (done) in the input emits
// `submitted`; Up and Down leave the input for the nearest control; Back and
// Escape give the focus back to the box. `text` is the field's text.
FocusPressable {
    id: root

    property string hint
    property string errorText
    property alias text: input.text
    readonly property bool editing: input.activeFocus
    readonly property Item inputItem: input

    signal edited(string text)
    signal submitted(string text)

    autofocus: true
    accessibleName: hint
    accessibleRole: Accessible.EditableText
    implicitWidth: 360
    implicitHeight: box.height + (errorLine.visible ? 4 + errorLine.implicitHeight : 0)

    onPressed: input.forceActiveFocus(Qt.OtherFocusReason)

    Rectangle {
        id: box
        objectName: "tvTextFieldBox"
        width: parent.width
        height: 48
        radius: NorvaRadii.sm
        color: NorvaColors.control
        border.width: root.focused ? 2 : 1
        border.color: root.errorText.length > 0 ? NorvaColors.alert
                    : (root.focused || input.activeFocus ? NorvaColors.outlineFocused : NorvaColors.outline)

        TextInput {
            id: input
            objectName: "tvTextFieldInput"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: NorvaSpacing.sm
            anchors.rightMargin: NorvaSpacing.sm
            anchors.verticalCenter: parent.verticalCenter
            activeFocusOnTab: false
            clip: true
            font.family: NorvaTypography.family
            font.pixelSize: NorvaTypography.body.size
            font.weight: NorvaTypography.body.weight
            color: NorvaColors.textPrimary
            selectionColor: NorvaColors.primary
            cursorVisible: activeFocus
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            Accessible.role: Accessible.EditableText
            Accessible.name: root.hint
            onTextEdited: root.edited(text)
            Keys.onPressed: (event) => {
                switch (event.key) {
                case Qt.Key_Return:
                case Qt.Key_Enter:
                    event.accepted = true
                    root.submitted(input.text)
                    return
                case Qt.Key_Up:
                case Qt.Key_Down:
                    event.accepted = TvFocus.move(root, event.key)
                    return
                case Qt.Key_Escape:
                case Qt.Key_Back:
                    event.accepted = true
                    root.forceActiveFocus(Qt.OtherFocusReason)
                    return
                default:
                    return
                }
            }

            NorvaText {
                objectName: "tvTextFieldHint"
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: input.text.length === 0
                elide: Text.ElideRight
                text: root.hint
                textStyle: NorvaTypography.body
                color: NorvaColors.textSecondary
            }
        }
    }
    NorvaText {
        id: errorLine
        objectName: "tvTextFieldError"
        y: box.height + 4
        width: parent.width
        visible: root.errorText.length > 0
        wrapMode: Text.Wrap
        text: root.errorText
        textStyle: NorvaTypography.caption
        color: NorvaColors.alert
    }
}
