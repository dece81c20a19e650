import QtQuick
import Norva
import Norva.Kit

// Asks whether to remove an entry: a trash tile, the title, the message, a
// primary button with `confirmLabel` that closes with true, "Cancel" and the
// close button that close with false. Shown with NorvaDialogs.showAppDialog;
// any other dismissal gives no result, which callers treat as false.
IconDialog {
    id: root
    property string message
    property string confirmLabel

    iconAsset: "assets/icons/trash.svg"
    primaryLabel: confirmLabel
    tertiaryLabel: L10n.tr.cancel
    primaryAction: function () { NorvaDialogs.popWithTrue() }
    tertiaryAction: function () { NorvaDialogs.popWithFalse() }
    closeAction: function () { NorvaDialogs.popWithFalse() }

    NorvaText {
        objectName: "removeExceptionMessage"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.message
        textStyle: NorvaTypography.bodySecondary
        color: NorvaColors.textSecondary
    }
}
