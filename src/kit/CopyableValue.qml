import QtQuick
import Norva

// A label over a rounded box with a value and a copy icon. A tap (or
// Space/Enter) copies the value and shows `copiedMessage` for 2 s.
Column {
    id: root
    property string label
    property string value
    property string copiedMessage
    signal copied()

    spacing: NorvaSpacing.xs

    NorvaText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.label
        textStyle: NorvaTypography.bodySecondary
    }

    Rectangle {
        id: box
        objectName: "copyBox"
        width: parent.width
        height: Math.max(valueText.implicitHeight, 20) + 2 * NorvaSpacing.sm
        radius: NorvaRadii.md
        color: tap.pressed ? NorvaColors.selectedSurface : NorvaColors.surface
        border.width: activeFocus ? 1 : 0
        border.color: NorvaColors.outlineFocused
        activeFocusOnTab: true

        Accessible.role: Accessible.Button
        Accessible.ignored: !visible
        Accessible.name: L10n.tr.labelValue(root.label, root.value)
        Accessible.onPressAction: root.copy()
        Keys.onSpacePressed: root.copy()
        Keys.onReturnPressed: root.copy()
        Keys.onEnterPressed: root.copy()

        NorvaText {
            id: valueText
            objectName: "copyValueText"
            anchors.left: parent.left
            anchors.right: copyIcon.left
            anchors.leftMargin: NorvaSpacing.md
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            text: root.value
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            textStyle: NorvaTypography.body
        }
        SvgIcon {
            id: copyIcon
            anchors.right: parent.right
            anchors.rightMargin: NorvaSpacing.md
            anchors.verticalCenter: parent.verticalCenter
            assetPath: "assets/icons/copy.svg"
            size: 20
            color: NorvaColors.textPrimary
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            onClicked: root.copy()
        }
    }

    function copy() {
        Clipboard.setText(root.value)
        root.copied()
        NorvaDialogs.showToast(root.copiedMessage, NorvaDialogs.copiedToastMs)
    }
}
