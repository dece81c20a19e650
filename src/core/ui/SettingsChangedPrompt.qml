import QtQuick
import Norva

// Asks whether to restart the tunnel after a settings change; closes with
// true ("Restart now") or false ("Later" or the close control).
IconDialog {
    id: root
    property string bodyText: "Restart the tunnel to apply the changes."

    iconAsset: "assets/icons/refresh.svg"
    title: "Settings changed"
    primaryLabel: "Restart now"
    tertiaryLabel: "Later"
    primaryAction: function () { NorvaDialogs.popWithTrue() }
    tertiaryAction: function () { NorvaDialogs.popWithFalse() }
    closeAction: function () { NorvaDialogs.popWithFalse() }

    NorvaText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.bodyText
        textStyle: NorvaTypography.bodySecondary
    }
}
