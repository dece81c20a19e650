import QtQuick
import Norva

// A 40 × 28 button of the caption strip with a 12 px icon.
Item {
    id: root
    property string iconAsset
    property string semanticLabel
    signal pressed()

    implicitWidth: 40
    implicitHeight: NorvaSpacing.captionHeight

    Accessible.role: Accessible.Button
    Accessible.name: semanticLabel

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.withAlpha(NorvaColors.textPrimary, 0.08)
        visible: hover.hovered
    }
    SvgIcon {
        anchors.centerIn: parent
        assetPath: root.iconAsset
        size: 12
        color: NorvaColors.textSecondary
    }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        onClicked: root.pressed()
    }
}
