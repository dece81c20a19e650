import QtQuick

// One text style of NorvaTypography.
QtObject {
    property real size: 14
    property int weight: Font.Medium
    property real lineHeight: 0
    // Empty: the style sets no colour.
    property color colour: "transparent"
    readonly property bool hasColour: colour.a > 0
    readonly property font font: Qt.font({ family: "IBM Plex Mono", pixelSize: size, weight: weight })
}
