import QtQuick
import Norva
import Norva.Kit

// The TV layout's "/retry": no connection; "Retry" runs the start-up again.
TvErrorView {
    objectName: "tvRetryPage"
    message: L10n.tr.noZorudirionMessage
    onRetry: Router.go("/splash")
}
