import QtQuick
import Norva

// A settings-style row: the title (with the value below it when there is
// one) and a chevron. A tap anywhere emits `tapped`.
Rectangle {
    id: root
    property string title
    property string value
    signal tapped()

    implicitWidth: 320
    implicitHeight: Math.max(NorvaSpacing.fieldHeight, texts.implicitHeight + 2 * 10)
    color: NorvaColors.surface
    radius: NorvaRadii.xs
    border.width: NorvaSpacing.hairline
    border.color: NorvaColors.outline

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: chevron.left
        anchors.leftMargin: NorvaSpacing.md
        anchors.rightMargin: NorvaSpacing.xs
        anchors.verticalCenter: parent.verticalCenter
        NorvaText {
            width: parent.width
            text: root.title
            textStyle: root.value.length > 0 ? NorvaTypography.smallStrong : NorvaTypography.body
            color: NorvaColors.textSecondary
            elide: Text.ElideRight
        }
        NorvaText {
            width: parent.width
            visible: root.value.length > 0
            text: root.value
            textStyle: NorvaTypography.body
            color: NorvaColors.textPrimary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    SvgIcon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: NorvaSpacing.md
        anchors.verticalCenter: parent.verticalCenter
        assetPath: "assets/icons/chevron_right.svg"
        size: 20
        color: NorvaColors.textSecondary
    }
    TapHandler {
        onTapped: root.tapped()
    }
}
