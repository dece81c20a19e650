import QtQuick
import Norva
import Norva.Kit

// The waiting card of the Telegram sign-in: a spinner and the hint while the
// login link is open in Telegram (and while the key is checked), a button
// that opens a new login link, and "Cancel".
Item {
    id: root

    // The primary button's label; "Sign in with Telegram" when empty.
    property string primaryLabel
    signal retryRequested()
    signal backRequested()

    Item {
        id: safeArea
        anchors.fill: parent
        anchors.leftMargin: NorvaInsets.left + NorvaSpacing.md
        anchors.rightMargin: NorvaInsets.right + NorvaSpacing.md
        anchors.topMargin: NorvaInsets.top + NorvaSpacing.md
        anchors.bottomMargin: NorvaInsets.bottom + NorvaSpacing.md

        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: buttons.top

            Column {
                anchors.centerIn: parent
                width: parent.width

                Spinner {
                    objectName: "telegramSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 56
                    strokeWidth: 5
                }
                Item { width: 1; height: NorvaSpacing.xl }
                NorvaText {
                    objectName: "telegramCardTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textStyle: NorvaTypography.headline
                    text: L10n.tr.openingTelegram
                }
                Item { width: 1; height: NorvaSpacing.xs }
                NorvaText {
                    objectName: "telegramCardText"
                    heard: true
                    width: Math.min(parent.width, 291)
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textStyle: NorvaTypography.bodySecondary
                    text: L10n.tr.shouldOpenAutomatically
                }
            }
        }

        Column {
            id: buttons
            width: parent.width
            anchors.bottom: parent.bottom

            NorvaButton {
                objectName: "telegramRetryButton"
                width: parent.width
                label: root.primaryLabel.length > 0 ? root.primaryLabel : L10n.tr.signInWithTelegram
                leading: Component {
                    SvgIcon {
                        width: NorvaSpacing.iconSize
                        height: NorvaSpacing.iconSize
                        size: NorvaSpacing.iconSize
                        assetPath: "assets/icons/telegram.svg"
                        color: NorvaColors.white
                    }
                }
                onClicked: root.retryRequested()
            }
            Item { width: 1; height: NorvaSpacing.xs }
            NorvaButton {
                objectName: "telegramCancelButton"
                width: parent.width
                type: NorvaButton.Tertiary
                label: L10n.tr.cancelAction
                onClicked: root.backRequested()
            }
        }
    }

    Keys.onEscapePressed: root.backRequested()
}
