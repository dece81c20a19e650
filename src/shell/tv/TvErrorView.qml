import QtQuick
import Norva
import Norva.Kit

// The TV layout's error view: the logo, an optional message and a "Retry"
// button that has the focus from the start. Used by the TV retry page and
// by the TV shell while the subscription profile cannot be loaded.
FocusScope {
    id: view
    objectName: "tvErrorView"

    property string message
    signal retry()

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * NorvaSpacing.lg, 560)

        NorvaLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            variant: NorvaLogo.Vertical
        }
        Item { width: 1; height: NorvaSpacing.lg; visible: view.message.length > 0 }
        NorvaText {
            objectName: "tvErrorMessage"
            heard: true
            visible: view.message.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.message
            textStyle: NorvaTypography.bodySecondary
        }
        Item { width: 1; height: NorvaSpacing.md }
        TvButton {
            objectName: "tvRetryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            type: TvButton.Primary
            label: L10n.tr.tvRetry
            autofocus: true
            onPressed: view.retry()
        }
    }
}
