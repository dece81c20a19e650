import QtQuick
import Norva

// Shows `value`; a tap emits `toggled(!value)` while enabled. A disabled
// checkbox looks the same and ignores taps.
Item {
    id: root
    property bool value: false
    signal toggled(bool checked)

    implicitWidth: NorvaSpacing.iconSize
    implicitHeight: NorvaSpacing.iconSize

    SvgIcon {
        anchors.fill: parent
        assetPath: root.value ? "assets/icons/checkbox_on.svg" : "assets/icons/checkbox_off.svg"
        size: NorvaSpacing.iconSize
        color: NorvaColors.primary
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        onClicked: root.toggled(!root.value)
    }
}
