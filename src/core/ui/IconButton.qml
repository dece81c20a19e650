import QtQuick
import Norva

// A tinted icon in a square tap area. Disabled: drawn faded, ignores taps.
Item {
    id: root
    property string iconAsset
    property real iconSize: NorvaSpacing.iconSize
    property color color: NorvaColors.textPrimary
    property real area: iconSize + 2 * NorvaSpacing.xs
    property string accessibleName
    signal clicked()

    implicitWidth: area
    implicitHeight: area
    opacity: enabled ? 1.0 : 0.38

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    SvgIcon {
        anchors.centerIn: parent
        assetPath: root.iconAsset
        size: root.iconSize
        color: root.color
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
