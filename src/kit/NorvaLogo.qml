import QtQuick

// The brand mark in its own colours: `Vertical` (stacked) or `Horizontal`
// (one line). Set the width; the height follows the artwork's ratio.
Item {
    id: root
    enum Variant { Vertical, Horizontal }
    property int variant: NorvaLogo.Vertical

    readonly property real ratio: variant === NorvaLogo.Vertical ? 1.0166940366526143 : 0.2868651614214169

    implicitWidth: 160
    implicitHeight: width * ratio

    Image {
        anchors.fill: parent
        source: root.variant === NorvaLogo.Vertical ? "qrc:/assets/brand/norva_logo.svg"
                                                    : "qrc:/assets/brand/norva_logo_horizontal.svg"
        sourceSize.width: Math.ceil(root.width * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
