import QtQuick
import QtQuick.Templates as T
import Norva

// A tinted icon in a square tap area. Disabled: drawn faded, ignores taps.
// `accessibleName` is what a screen reader says for it (an icon has no
// label of its own); Tab reaches it, Space or Enter presses it.
T.AbstractButton {
    id: root
    property string iconAsset
    property real iconSize: NorvaSpacing.iconSize
    property color color: NorvaColors.textPrimary
    property real area: iconSize + 2 * NorvaSpacing.xs
    property string accessibleName

    implicitWidth: area
    implicitHeight: area
    opacity: enabled ? 1.0 : 0.38
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.ignored: !visible
    Accessible.name: accessibleName
    Accessible.onPressAction: root.clicked()

    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }

    SvgIcon {
        anchors.centerIn: parent
        assetPath: root.iconAsset
        size: root.iconSize
        color: root.color
    }
    onVisualFocusChanged: NorvaFocus.showRing(root, NorvaRadii.xs)
}
