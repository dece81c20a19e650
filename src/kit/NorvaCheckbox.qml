import QtQuick
import Norva

// A square check box over `ValueToggle`: it shows `value`, and asks for the
// other one through `toggled`. A disabled checkbox looks the same and
// ignores taps.
ValueToggle {
    id: root

    implicitWidth: NorvaSpacing.iconSize
    implicitHeight: NorvaSpacing.iconSize

    SvgIcon {
        anchors.fill: parent
        assetPath: root.value ? "assets/icons/checkbox_on.svg" : "assets/icons/checkbox_off.svg"
        size: NorvaSpacing.iconSize
        color: NorvaColors.primary
    }
    onVisualFocusChanged: NorvaFocus.showRing(root, NorvaRadii.xs)
}
