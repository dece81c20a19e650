import QtQuick
import Norva
import Norva.Kit

// The end of the Telegram sign-in: success or failure, a close icon and
// "Close"; the failure view offers "Need help?" when `needHelpOffered`.
// Every failure looks the same: the cause is in the log, not on screen.
Item {
    id: root

    property bool success: false
    property bool needHelpOffered: false
    signal primaryRequested()
    signal closeRequested()
    signal needHelpRequested()

    Item {
        id: safeArea
        anchors.fill: parent
        anchors.leftMargin: NorvaInsets.left
        anchors.rightMargin: NorvaInsets.right
        anchors.topMargin: NorvaInsets.top
        anchors.bottomMargin: NorvaInsets.bottom

        IconButton {
            objectName: "telegramResultClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: NorvaSpacing.md - (area - iconSize) / 2
            anchors.rightMargin: NorvaSpacing.md - (area - iconSize) / 2
            iconAsset: "assets/icons/close.svg"
            accessibleName: L10n.tr.close
            onClicked: root.closeRequested()
        }

        Column {
            id: message
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: NorvaSpacing.md
            anchors.rightMargin: NorvaSpacing.md
            // Centred in the space above the buttons, lifted by 90 px.
            y: Math.max(0, (buttons.y - height) / 2 - 90)

            Rectangle {
                objectName: "telegramResultTile"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 180
                height: 180
                radius: NorvaRadii.xl
                color: NorvaColors.surface
                SvgIcon {
                    objectName: "telegramResultIcon"
                    anchors.centerIn: parent
                    width: 120
                    height: 120
                    size: 120
                    assetPath: root.success ? "assets/icons/auth_success.svg" : "assets/icons/auth_error.svg"
                    color: root.success ? NorvaColors.primary : NorvaColors.alert
                }
            }
            Item { width: 1; height: NorvaSpacing.xl }
            NorvaText {
                objectName: "telegramResultTitle"
                width: Math.min(parent.width, 291)
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: NorvaTypography.headline
                text: root.success ? L10n.tr.youAreSignedIn : L10n.tr.signInFailed
            }
            Item { width: 1; height: NorvaSpacing.xs }
            NorvaText {
                objectName: "telegramResultText"
                heard: true
                width: Math.min(parent.width, 291)
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: NorvaTypography.bodySecondary
                text: root.success ? L10n.tr.youCanClosePage : L10n.tr.tryAgainOrRestartApp
            }
        }

        Column {
            id: buttons
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: NorvaSpacing.md

            NorvaButton {
                objectName: "telegramResultPrimary"
                width: parent.width
                label: L10n.tr.close
                onClicked: root.primaryRequested()
            }
            Item {
                width: 1
                height: NorvaSpacing.xs
                visible: helpButton.visible
            }
            NorvaButton {
                id: helpButton
                objectName: "telegramResultHelp"
                width: parent.width
                visible: !root.success && root.needHelpOffered
                type: NorvaButton.Tertiary
                label: L10n.tr.needHelpPrompt
                onClicked: root.needHelpRequested()
            }
        }
    }

    Keys.onEscapePressed: root.closeRequested()
}
