import QtQuick

// The TV layout's button: a FocusPressable whose look follows the focus.
// While `loading` a spinner replaces the label and presses do nothing.
FocusPressable {
    id: root

    enum TvButtonType { Primary, Secondary }

    property int type: TvButton.Primary
    property string label
    property bool loading: false

    readonly property color textColour: focused ? NorvaColors.background : NorvaColors.textPrimary

    accessibleName: label
    implicitWidth: (loading ? 20 : text.implicitWidth) + 2 * NorvaSpacing.md
    implicitHeight: Math.max(loading ? 20 : text.implicitHeight, 20) + 2 * NorvaSpacing.xs

    active: !loading

    Rectangle {
        anchors.fill: parent
        radius: NorvaRadii.sm
        color: root.focused ? NorvaColors.primaryLight
                            : (root.type === TvButton.Primary ? NorvaColors.primary : NorvaColors.control)
        Behavior on color { ColorAnimation { duration: NorvaSpacing.colour } }

        NorvaText {
            id: text
            objectName: "tvButtonLabel"
            anchors.centerIn: parent
            visible: !root.loading
            text: root.label
            textStyle: NorvaTypography.buttonSmall
            color: root.textColour
            Behavior on color { ColorAnimation { duration: NorvaSpacing.colour } }
        }
        Spinner {
            objectName: "tvButtonLoader"
            anchors.centerIn: parent
            width: 20
            height: 20
            size: 20
            strokeWidth: 4
            visible: root.loading
            running: root.loading
            color: root.textColour
        }
    }
}
