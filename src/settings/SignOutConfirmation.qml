import QtQuick
import Norva
import Norva.Kit

// "Sign out of your account?": closes with true ("Yes, sign out") or false
// ("Cancel" or the close control).
IconDialog {
    objectName: "signOutConfirmation"
    iconAsset: "assets/icons/logout.svg"
    title: L10n.tr.signOutQuestion
    primaryLabel: L10n.tr.yesSignOut
    tertiaryLabel: L10n.tr.cancelAction
    primaryAction: function () { NorvaDialogs.popWithTrue() }
    tertiaryAction: function () { NorvaDialogs.popWithFalse() }
    closeAction: function () { NorvaDialogs.popWithFalse() }
}
