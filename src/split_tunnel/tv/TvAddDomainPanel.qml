import QtQuick
import Norva
import Norva.Kit

// The TV "Add domain" dialog (a modal dialog 440 wide): a TV text field and
// "Add". Submitting from the field (Enter in it) or with "Add" tests the
// trimmed text: a valid entry closes the dialog with it; anything else shows
// "Invalid domain or IP address" until the next edit. An empty text does
// nothing. Back closes it without a result.
TvPanel {
    id: panel
    objectName: "tvAddDomainPanel"

    property string errorText: ""

    function submit() {
        const text = SplitTunnel.trimEntry(field.text)
        if (text.length === 0)
            return
        if (!SplitTunnel.isValidEntry(text)) {
            errorText = L10n.tr.invalidDomainOrIp
            return
        }
        NorvaDialogs.popWith(text)
    }

    implicitWidth: 440
    spacing: NorvaSpacing.md
    heading: L10n.tr.tvAddDomainTitle
    headingObjectName: "tvAddDomainTitle"
    headingStyle: NorvaTypography.headline
    headingAlignment: Text.AlignHCenter
    Accessible.role: Accessible.Dialog
    Accessible.name: L10n.tr.tvAddDomainTitle

    TvTextField {
        id: field
        objectName: "tvAddDomainField"
        width: parent.width
        hint: L10n.tr.enterDomainToAdd
        errorText: panel.errorText
        onEdited: panel.errorText = ""
        onSubmitted: panel.submit()
    }
    TvButton {
        objectName: "tvAddDomainSubmit"
        anchors.horizontalCenter: parent.horizontalCenter
        type: TvButton.Primary
        label: L10n.tr.add
        onPressed: panel.submit()
    }
}
