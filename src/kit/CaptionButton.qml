import QtQuick
import QtQuick.Templates as T
import Norva

// A 40 × 28 button of the caption strip with a 12 px icon. `pressed` is
// emitted once per completed tap, or on Space/Enter while it has focus; the
// button inside carries `semanticLabel` for screen readers.
FocusScope {
    id: root
    property string iconAsset
    property string semanticLabel
    readonly property alias button: button
    signal pressed()

    implicitWidth: 40
    implicitHeight: NorvaSpacing.captionHeight

    T.AbstractButton {
        id: button
        objectName: root.objectName.length > 0 ? root.objectName + "-button" : ""
        anchors.fill: parent
        focus: true
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        onClicked: root.pressed()

        Accessible.role: Accessible.Button
        Accessible.ignored: !visible
        Accessible.name: root.semanticLabel
        Accessible.onPressAction: root.pressed()

        Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) root.pressed() }
        Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) root.pressed() }

        Rectangle {
            anchors.fill: parent
            color: NorvaColors.withAlpha(NorvaColors.textPrimary, 0.08)
            visible: button.hovered
        }
        SvgIcon {
            anchors.centerIn: parent
            assetPath: root.iconAsset
            size: 12
            color: NorvaColors.textSecondary
        }
        onVisualFocusChanged: NorvaFocus.showRing(button, 0, NorvaSpacing.focusRingWidth)
    }
}
