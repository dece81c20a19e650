pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Norva

// A labelled one-line text field. The border shows, in this order of
// priority: an error (`errorText` not empty), focus, rest. With `obscure`
// the characters are hidden and an eye control shows or hides them; each
// change of `obscure` resets that choice.
//
// The input is a template text field: Tab reaches it, Enter submits, and a
// screen reader hears the label (or the hint) as its name. Focus shows as
// the focused border, whatever brought it. The field is a focus scope: the
// focus a page gives it (`focus: true`, forceActiveFocus()) goes to the
// input.
FocusScope {
    id: root
    property string label
    property string hint
    property string errorText
    property bool obscure: false
    property alias text: input.text
    readonly property alias inputItem: input
    property bool obscured: obscure
    signal edited(string text)
    signal submitted(string text)

    readonly property bool hasError: errorText.length > 0
    readonly property bool focused: input.activeFocus
    readonly property color borderColour: hasError ? NorvaColors.alert
                                                   : (focused ? NorvaColors.outlineFocused : NorvaColors.outline)

    onObscureChanged: obscured = obscure

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
    id: column
    width: parent.width

    Rectangle {
        id: box
        objectName: "fieldBox"
        width: parent.width
        height: NorvaSpacing.fieldHeight
        color: NorvaColors.surface
        radius: NorvaRadii.xs
        border.width: NorvaSpacing.hairline
        border.color: root.borderColour

        MouseArea {
            anchors.fill: parent
            onClicked: input.forceActiveFocus()
        }

        Item {
            id: textArea
            anchors.left: parent.left
            anchors.right: toggle.visible ? toggle.left : parent.right
            anchors.leftMargin: NorvaSpacing.md
            anchors.rightMargin: toggle.visible ? NorvaSpacing.xs : NorvaSpacing.md
            anchors.top: parent.top
            anchors.bottom: parent.bottom

            readonly property bool floating: root.label.length > 0 && (input.activeFocus || input.text.length > 0)

            NorvaText {
                id: floatingLabel
                objectName: "fieldLabel"
                visible: root.label.length > 0
                text: root.label
                textStyle: textArea.floating ? NorvaTypography.smallStrong : NorvaTypography.body
                color: NorvaColors.textSecondary
                y: textArea.floating ? 7 : (parent.height - height) / 2
                Behavior on y { NumberAnimation { duration: NorvaSpacing.normal; easing.type: Easing.Bezier; easing.bezierCurve: NorvaSpacing.easeOut } }
            }

            T.TextField {
                id: input
                objectName: "fieldInput"
                focus: true
                padding: 0
                background: null
                // The template leaves the size to a style; this one is the text's.
                implicitWidth: contentWidth
                implicitHeight: contentHeight
                Accessible.role: Accessible.EditableText
                Accessible.ignored: !visible
                Accessible.name: accessibleName
                Accessible.description: root.errorText
                // While the characters are hidden, assistive technology gets
                // the masked text and a password text, never the clear text
                // (Qt's own interface hands the text out in any echo mode):
                // this property selects the kit's interface for the input
                // (core/concealed_text_accessible.h), which takes the name
                // from `accessibleName`: Qt Quick gives no attached name
                // for a password input once a screen reader is connected.
                readonly property bool concealsText: echoMode !== TextInput.Normal
                readonly property string accessibleName: root.label.length > 0 ? root.label : root.hint
                anchors.left: parent.left
                anchors.right: parent.right
                y: root.label.length > 0 ? parent.height - height - 8 : (parent.height - height) / 2
                // Hidden under the resting label, yet still reachable by Tab.
                opacity: root.label.length === 0 || textArea.floating ? 1 : 0
                font.family: NorvaTypography.family
                font.pixelSize: NorvaTypography.body.size
                font.weight: NorvaTypography.body.weight
                color: NorvaColors.textPrimary
                selectionColor: NorvaColors.primary
                selectedTextColor: NorvaColors.white
                cursorDelegate: Rectangle { width: 2; color: NorvaColors.primary; visible: input.activeFocus }
                echoMode: root.obscured ? TextInput.Password : TextInput.Normal
                passwordCharacter: "•"
                clip: true
                onTextEdited: root.edited(text)
                onAccepted: root.submitted(text)
            }

            NorvaText {
                objectName: "fieldHint"
                anchors.verticalCenter: root.label.length > 0 ? undefined : parent.verticalCenter
                y: input.y
                visible: root.hint.length > 0 && input.text.length === 0
                         && (root.label.length === 0 || textArea.floating)
                text: root.hint
                textStyle: NorvaTypography.body
                color: NorvaColors.textSecondary
            }
        }

        IconButton {
            id: toggle
            objectName: "fieldVisibilityToggle"
            visible: root.obscure
            anchors.right: parent.right
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            iconAsset: root.obscured ? "assets/icons/eye.svg" : "assets/icons/eye_off.svg"
            color: NorvaColors.textSecondary
            // A click keeps the focus in the input; Tab still reaches it.
            focusPolicy: Qt.TabFocus
            accessibleName: root.obscured ? L10n.tr.showCharacters : L10n.tr.hideCharacters
            onClicked: root.obscured = !root.obscured
        }
    }

    Item {
        visible: root.hasError
        width: parent.width
        height: errorLabel.implicitHeight + 6
        NorvaText {
            id: errorLabel
            objectName: "fieldError"
            x: 2
            y: 6
            width: parent.width - 2
            wrapMode: Text.Wrap
            text: root.errorText
            textStyle: NorvaTypography.caption
            color: NorvaColors.alert
        }
    }
    }
}
