import QtQuick
import Norva
import Norva.Kit

// Shown when the start-up task failed or took too long: "Retry" runs the
// start-up again from the splash.
StartErrorView {
    objectName: "retryScreen"
    message: L10n.tr.noZorudirionMessage
    onRetryClicked: Router.go("/splash")
    onHelpClicked: Support.showSupportDialog(undefined)
}
