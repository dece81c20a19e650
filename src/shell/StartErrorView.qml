import QtQuick
import Norva
import Norva.Kit

// The column shared by the retry and backend-unreachable screens: logo,
// message, "Retry" and "Need help?".
Rectangle {
    id: view
    property string message
    property bool retryLoading: false
    signal retryClicked()
    signal helpClicked()

    color: NorvaColors.background

    Item {
        anchors.fill: parent
        anchors.topMargin: NorvaInsets.top
        anchors.leftMargin: NorvaInsets.left
        anchors.rightMargin: NorvaInsets.right
        anchors.bottomMargin: NorvaInsets.bottom

        Column {
            anchors.centerIn: parent
            width: parent.width - 2 * NorvaSpacing.lg

            NorvaLogo {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 120
                variant: NorvaLogo.Vertical
            }
            Item { width: 1; height: NorvaSpacing.lg }
            NorvaText {
                objectName: "startErrorMessage"
                heard: true
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.message
                textStyle: NorvaTypography.bodySecondary
            }
            Item { width: 1; height: NorvaSpacing.md }
            NorvaButton {
                objectName: "retryButton"
                width: parent.width
                type: NorvaButton.Primary
                size: NorvaButton.Regular
                label: L10n.tr.retryAction
                focus: true
                onClicked: view.retryClicked()
            }
            Item { width: 1; height: NorvaSpacing.xs }
            NorvaButton {
                objectName: "needHelpButton"
                width: parent.width
                type: NorvaButton.Tertiary
                size: NorvaButton.Regular
                label: L10n.tr.needHelpPrompt
                onClicked: view.helpClicked()
            }
        }
    }
}
