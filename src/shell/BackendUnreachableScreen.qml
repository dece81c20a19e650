import QtQuick
import Norva
import Norva.Kit

// Shown by the main shell instead of its tabs while the subscription profile
// cannot be loaded. "Retry" refreshes the endpoints through the relays, then
// loads the profile and the locations again; it stays enabled, and a second
// press joins the refresh that runs.
StartErrorView {
    objectName: "backendUnreachableScreen"
    message: L10n.tr.serverErrorTryLater
    onRetryClicked: backendRetry.retry()
    onHelpClicked: Support.showSupportDialog(undefined)

    BackendRetry {
        id: backendRetry
    }
}
