pragma ComponentBehavior: Bound
import QtQuick
import Norva
import Norva.Kit

// The TV shell's subscription page (page 4): a spinner during the first
// load, the TV error view when the profile cannot be loaded, else the card,
// the QR code of the management link and a button that shows the code large.
FocusScope {
    id: section
    objectName: "tvSubscriptionSection"

    SubscriptionState {
        id: subscription
    }

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    Spinner {
        objectName: "listLoadingIndicator"
        anchors.centerIn: parent
        size: 24
        visible: subscription.firstLoad
        running: visible
    }

    ComponentHost {
        objectName: "tvSubscriptionErrorLoader"
        anchors.fill: parent
        focus: active
        active: !subscription.firstLoad && subscription.failed
        sourceComponent: TvErrorView {
            objectName: "tvSubscriptionError"
            anchors.fill: parent
            focus: true
            onRetry: subscription.refreshStatus()
        }
    }

    ComponentHost {
        objectName: "tvSubscriptionPageLoader"
        anchors.fill: parent
        focus: active
        active: !subscription.firstLoad && !subscription.failed && subscription.hasProfile
        sourceComponent: FocusScope {
            objectName: "tvSubscriptionPage"
            anchors.fill: parent
            focus: true
            Column {
                anchors.centerIn: parent
                width: 640
                spacing: NorvaSpacing.lg
                SubscriptionCard {
                    width: parent.width
                    name: subscription.profileName
                    expired: subscription.expired
                    expiresOn: subscription.expiresOn
                }
                Row {
                    spacing: NorvaSpacing.lg
                    QrCodeView {
                        objectName: "subscriptionQr"
                        text: subscription.manageLink
                        size: 180
                    }
                    Column {
                        width: 640 - 180 - 2 * NorvaSpacing.sm - NorvaSpacing.lg
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: NorvaSpacing.md
                        NorvaText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: L10n.tr.manageSubscriptionHint
                            heard: true
                            textStyle: NorvaTypography.body
                            color: NorvaColors.textSecondary
                        }
                        TvButton {
                            objectName: "manageSubscriptionButton"
                            type: TvButton.Primary
                            label: L10n.tr.manageSubscription
                            autofocus: true
                            onPressed: NorvaDialogs.showModalDialog(qrDialog, { text: subscription.manageLink }, true, null)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: qrDialog
        QrCard {
            objectName: "manageSubscriptionQr"
            codeSize: 320
        }
    }
}
