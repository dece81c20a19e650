import QtQuick
import Norva

// Asks whether to restart the tunnel after a settings change; closes with
// true ("Restart now") or false ("Later" or the close control).
IconDialog {
    id: root
    iconAsset: "assets/icons/refresh.svg"
    title: L10n.tr.settingsChanged
    primaryLabel: L10n.tr.restartNow
    tertiaryLabel: L10n.tr.restartLater
    primaryAction: function () { NorvaDialogs.popWithTrue() }
    tertiaryAction: function () { NorvaDialogs.popWithFalse() }
    closeAction: function () { NorvaDialogs.popWithFalse() }

    NorvaText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: L10n.tr.restartTunnelToApply
        textStyle: NorvaTypography.bodySecondary
    }
}
