import QtQuick
import Norva
import Norva.Kit

// One contact of the support dialog: icon, the text on one line, and the
// external-link mark; the whole row is tappable (Space/Enter too).
FocusScope {
    id: root
    property string iconAsset
    property real iconSize: 22
    property string text
    signal tapped()

    implicitWidth: 320
    implicitHeight: Math.max(label.implicitHeight, iconSize) + 2 * NorvaSpacing.sm
    activeFocusOnTab: true

    Accessible.role: Accessible.Link
    Accessible.ignored: !visible
    Accessible.name: root.text
    Accessible.onPressAction: root.tapped()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            root.tapped()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: NorvaRadii.md
        color: area.pressed ? NorvaColors.selectedSurface : NorvaColors.surface
        border.width: NorvaSpacing.hairline
        border.color: root.activeFocus ? NorvaColors.outlineFocused : NorvaColors.outline
    }
    SvgIcon {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: NorvaSpacing.sm
        anchors.verticalCenter: parent.verticalCenter
        assetPath: root.iconAsset
        size: root.iconSize
        color: NorvaColors.primaryLight
    }
    NorvaText {
        id: label
        anchors.left: icon.right
        anchors.right: mark.left
        anchors.leftMargin: NorvaSpacing.xs
        anchors.rightMargin: NorvaSpacing.xs
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textStyle: NorvaTypography.body
        color: NorvaColors.textPrimary
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    SvgIcon {
        id: mark
        anchors.right: parent.right
        anchors.rightMargin: NorvaSpacing.sm
        anchors.verticalCenter: parent.verticalCenter
        assetPath: "assets/icons/external_link.svg"
        size: 16
        color: NorvaColors.textSecondary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
