import QtQuick
import Norva

// The centred panel of an empty list; with an `actionLabel`, a button below
// the message (to load the list again) emits `actionClicked`.
Item {
    id: root
    property string title
    property string message
    property string actionLabel
    signal actionClicked()

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 132
            height: 132
            radius: NorvaRadii.sm
            color: NorvaColors.primary
            SvgIcon {
                anchors.centerIn: parent
                assetPath: "assets/icons/globe_sync.svg"
                size: 73
                color: NorvaColors.textPrimary
            }
        }
        Item { width: 1; height: NorvaSpacing.lg }
        NorvaText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.title
            textStyle: NorvaTypography.heading
            pixelSize: 18
            color: NorvaColors.textPrimary
        }
        Item { width: 1; height: NorvaSpacing.sm }
        NorvaText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            textStyle: NorvaTypography.body
            color: NorvaColors.textSecondary
        }
        Item { width: 1; height: NorvaSpacing.lg; visible: action.visible }
        NorvaButton {
            id: action
            objectName: "emptyStateAction"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.actionLabel.length > 0
            type: NorvaButton.Secondary
            label: root.actionLabel
            onClicked: root.actionClicked()
        }
    }
}
