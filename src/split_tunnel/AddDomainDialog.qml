import QtQuick
import Norva
import Norva.Kit

// The body of the "Add domain" dialog: a text field, "Add" (enabled while the
// trimmed text is not empty) and "Cancel". "Add" closes the dialog and hands
// the trimmed text to `submit` when it is a valid entry; otherwise the field
// shows "Invalid domain or IP address" until the next edit. "Cancel" closes it
// and calls `cancel`.
Item {
    id: root
    property var submit: null
    property var cancel: null
    property string errorText: ""
    readonly property string trimmedText: SplitTunnel.trimEntry(field.text)

    implicitWidth: 398
    width: parent ? parent.width : implicitWidth
    height: implicitHeight
    implicitHeight: column.implicitHeight + NorvaSpacing.md

    function tryAdd() {
        const text = trimmedText
        if (text.length === 0)
            return
        if (!SplitTunnel.isValidEntry(text)) {
            errorText = L10n.tr.invalidDomainOrIp
            return
        }
        const submit = root.submit
        NorvaDialogs.popRoute()
        if (typeof submit === "function")
            submit(text)
    }

    Component.onCompleted: field.forceActiveFocus()

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: NorvaSpacing.md
        anchors.rightMargin: NorvaSpacing.md

        AppTextField {
            id: field
            objectName: "addDomainField"
            width: parent.width
            hint: L10n.tr.enterDomain
            errorText: root.errorText
            onEdited: root.errorText = ""
            onSubmitted: root.tryAdd()
        }
        Item { width: 1; height: NorvaSpacing.sm }
        NorvaButton {
            objectName: "addDomainSubmit"
            width: parent.width
            type: NorvaButton.Primary
            label: L10n.tr.add
            enabled: root.trimmedText.length > 0
            onClicked: root.tryAdd()
        }
        Item { width: 1; height: NorvaSpacing.xs }
        NorvaButton {
            objectName: "addDomainCancel"
            width: parent.width
            type: NorvaButton.Tertiary
            label: L10n.tr.cancel
            onClicked: {
                const cancel = root.cancel
                NorvaDialogs.popRoute()
                if (typeof cancel === "function")
                    cancel()
            }
        }
    }
}
