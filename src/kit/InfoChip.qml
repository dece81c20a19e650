import QtQuick

// A small text tag.
Rectangle {
    id: root
    property string text

    implicitWidth: label.implicitWidth + 2 * NorvaSpacing.sm
    implicitHeight: label.implicitHeight + 2 * NorvaSpacing.xxs
    color: NorvaColors.surface
    radius: NorvaRadii.sm

    NorvaText {
        id: label
        anchors.centerIn: parent
        text: root.text
        textStyle: NorvaTypography.caption
        color: NorvaColors.textPrimary
    }
}
