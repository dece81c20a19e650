import QtQuick
import Norva
import Norva.Kit

// Shown by the main shell instead of its tabs while the subscription has
// expired: the key to copy, renewal, the website, the bot, a status refresh
// and sign-out.
Rectangle {
    id: screen
    objectName: "subscriptionExpiredScreen"
    color: NorvaColors.background

    SubscriptionState {
        id: subscription
    }

    readonly property bool hasRenewLink: subscription.profileUrl.length > 0

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.topMargin: NorvaInsets.top
        anchors.leftMargin: NorvaInsets.left
        anchors.rightMargin: NorvaInsets.right
        anchors.bottomMargin: NorvaInsets.bottom
        contentWidth: width
        contentHeight: Math.max(column.implicitHeight, height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(360, flick.width) - 2 * NorvaSpacing.sm
            x: (flick.width - width) / 2
            y: Math.max(0, (flick.height - implicitHeight) / 2)

            SvgIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                assetPath: "assets/icons/key.svg"
                size: 96
                color: NorvaColors.primary
            }
            Item { width: 1; height: NorvaSpacing.md }
            NorvaText {
                objectName: "expiredTitle"
                heading: true
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr.subscriptionExpiredTitle
                textStyle: NorvaTypography.headline
                color: NorvaColors.textPrimary
            }
            Item { width: 1; height: NorvaSpacing.xs }
            NorvaText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr.subscriptionEndedRenew
                heard: true
                textStyle: NorvaTypography.body
            }
            Item { width: 1; height: NorvaSpacing.md }

            Column {
                width: parent.width
                visible: subscription.accessKey.length > 0
                Item { width: 1; height: NorvaSpacing.lg }
                CopyableValue {
                    objectName: "accessKeyValue"
                    width: parent.width
                    label: L10n.tr.accessKeyLabel
                    value: subscription.accessKey
                    copiedMessage: L10n.tr.copied
                }
                Item { width: 1; height: NorvaSpacing.md }
            }

            NorvaButton {
                objectName: "renewButton"
                width: parent.width
                visible: screen.hasRenewLink
                type: NorvaButton.Primary
                label: L10n.tr.renewSubscription
                onClicked: subscription.renewSubscription()
            }
            Item { width: 1; height: NorvaSpacing.xs; visible: screen.hasRenewLink }
            NorvaButton {
                objectName: "websiteButton"
                width: parent.width
                type: screen.hasRenewLink ? NorvaButton.Secondary : NorvaButton.Primary
                label: L10n.tr.website
                onClicked: subscription.openWebsite()
            }
            Item { width: 1; height: NorvaSpacing.xs }
            NorvaButton {
                objectName: "telegramBotButton"
                width: parent.width
                type: NorvaButton.Secondary
                label: L10n.tr.telegramBot
                onClicked: subscription.openTelegramBot()
            }
            Item { width: 1; height: NorvaSpacing.xs }
            NorvaButton {
                objectName: "refreshStatusButton"
                width: parent.width
                type: NorvaButton.Secondary
                label: L10n.tr.refreshStatus
                loading: subscription.loading
                onClicked: subscription.refreshStatus()
            }
            Item { width: 1; height: NorvaSpacing.xs }
            NorvaButton {
                objectName: "signOutButton"
                width: parent.width
                type: NorvaButton.Tertiary
                label: L10n.tr.signOutOfAccount
                onClicked: subscription.signOut()
            }
        }
    }
}
