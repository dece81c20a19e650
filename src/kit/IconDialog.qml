import QtQuick
import Norva

// A prompt with a large icon tile, a title, a body and up to two buttons. A
// button shows only when both its label and its action are given; the close
// control only when `closeAction` is given.
SheetBackground {
    id: root
    property string iconAsset
    property string title
    default property alias body: bodySlot.data
    property string primaryLabel
    property var primaryAction: null
    property string tertiaryLabel
    property var tertiaryAction: null
    property var closeAction: null

    readonly property bool hasPrimary: primaryLabel.length > 0 && typeof primaryAction === "function"
    readonly property bool hasTertiary: tertiaryLabel.length > 0 && typeof tertiaryAction === "function"

    implicitHeight: column.implicitHeight + 2 * 20 + NorvaInsets.bottom
    clip: true

    RadialGlow {
        objectName: "iconDialogGlow"
        anchors.left: parent.left
        anchors.right: parent.right
        y: -20
        height: 180
        radius: 0.9
        color: NorvaColors.withAlpha(NorvaColors.primary, 0.35)
        enabled: false
    }

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 20
        anchors.leftMargin: NorvaSpacing.md + NorvaInsets.left
        anchors.rightMargin: NorvaSpacing.md + NorvaInsets.right

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 84
            height: 84
            radius: NorvaRadii.xs
            color: NorvaColors.primary
            SvgIcon {
                anchors.centerIn: parent
                assetPath: root.iconAsset
                size: 56
                color: NorvaColors.textPrimary
            }
        }
        Item { width: 1; height: NorvaSpacing.md }
        NorvaText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.title
            heading: true
            textStyle: NorvaTypography.heading
            weight: Font.DemiBold
            color: NorvaColors.textPrimary
        }
        Item { width: 1; height: NorvaSpacing.xs }
        Item {
            id: bodySlot
            width: parent.width
            height: childrenRect.height
        }
        Item { width: 1; height: NorvaSpacing.md }
        NorvaButton {
            objectName: "iconDialogPrimary"
            visible: root.hasPrimary
            width: parent.width
            type: NorvaButton.Primary
            label: root.primaryLabel
            onClicked: root.primaryAction.call(root)
        }
        Item { width: 1; height: NorvaSpacing.xs; visible: root.hasTertiary }
        NorvaButton {
            objectName: "iconDialogTertiary"
            visible: root.hasTertiary
            width: parent.width
            type: NorvaButton.Tertiary
            label: root.tertiaryLabel
            onClicked: root.tertiaryAction.call(root)
        }
    }

    IconButton {
        objectName: "iconDialogClose"
        visible: typeof root.closeAction === "function"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 12 - (area - iconSize) / 2
        anchors.rightMargin: 12 - (area - iconSize) / 2
        iconAsset: "assets/icons/close.svg"
        iconSize: 20
        color: NorvaColors.textSecondary
        accessibleName: L10n.tr.close
        onClicked: root.closeAction.call(root)
    }
}
