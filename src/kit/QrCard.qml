import QtQuick

// A card with the QR code of `text` and the text itself below it.
Rectangle {
    id: root
    property string text
    property real codeSize: 320

    color: NorvaColors.surface
    radius: NorvaRadii.lg
    implicitWidth: column.implicitWidth + 2 * NorvaSpacing.lg
    implicitHeight: column.implicitHeight + 2 * NorvaSpacing.lg

    Column {
        id: column
        anchors.centerIn: parent
        spacing: NorvaSpacing.md
        QrCodeView {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.text
            size: root.codeSize
        }
        NorvaText {
            width: root.codeSize
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            text: root.text
            textStyle: NorvaTypography.caption
            color: NorvaColors.textSecondary
        }
    }
}
