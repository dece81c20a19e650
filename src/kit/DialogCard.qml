import QtQuick
import Norva

// A titled dialog sheet: the title and a close control above `body`'s
// children. The close control closes the top dialog when `closable` and is
// disabled otherwise.
SheetBackground {
    id: root
    property string title
    property bool closable: true
    default property alias content: bodyItem.data
    readonly property Item body: bodyItem

    implicitHeight: header.height + bodyItem.childrenRect.height + NorvaSpacing.sm + NorvaInsets.bottom

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: NorvaInsets.left
        anchors.rightMargin: NorvaInsets.right
        height: Math.max(titleText.implicitHeight, closeButton.height) + 2 * 14

        NorvaText {
            id: titleText
            anchors.left: parent.left
            anchors.right: closeButton.left
            anchors.leftMargin: NorvaSpacing.md
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            heading: true
            textStyle: NorvaTypography.headline
            color: NorvaColors.textPrimary
            wrapMode: Text.Wrap
        }
        IconButton {
            id: closeButton
            objectName: "dialogCardClose"
            anchors.right: parent.right
            // Its focus ring stays clear of the window's edge.
            anchors.rightMargin: NorvaSpacing.xxs + NorvaSpacing.focusRingGap + NorvaSpacing.focusRingWidth
            anchors.verticalCenter: parent.verticalCenter
            iconAsset: "assets/icons/close.svg"
            color: NorvaColors.textPrimary
            accessibleName: L10n.tr.close
            enabled: root.closable
            onClicked: NorvaDialogs.popRoute()
        }
    }

    Item {
        id: bodyItem
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: NorvaInsets.left
        anchors.rightMargin: NorvaInsets.right
        height: childrenRect.height
    }
}
