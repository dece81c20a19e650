import QtQuick
import Norva

// The QR code of `text`, `size` × `size`, dark modules on a white box.
Rectangle {
    id: root
    property string text
    property real size: 200

    color: NorvaColors.white
    radius: NorvaRadii.lg
    implicitWidth: size + 2 * NorvaSpacing.sm
    implicitHeight: size + 2 * NorvaSpacing.sm

    QrCodeItem {
        objectName: "qrData:" + root.text
        x: NorvaSpacing.sm
        y: NorvaSpacing.sm
        width: root.size
        height: root.size
        text: root.text
    }
}
