import QtQuick

// Text in one of NorvaTypography's styles. `textStyle` gives the font and the
// line height; `weight` and `pixelSize` override the style's where a view
// asks for that.
Text {
    property TextStyle textStyle: NorvaTypography.body
    property int weight: textStyle.weight
    property real pixelSize: textStyle.size

    font.family: NorvaTypography.family
    font.pixelSize: pixelSize
    font.weight: weight
    // A style's line height is a multiple of its font size.
    lineHeightMode: textStyle.lineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: textStyle.lineHeight > 0 ? Math.round(pixelSize * textStyle.lineHeight) : 1.0
    color: textStyle.hasColour ? textStyle.colour : NorvaColors.textPrimary
    textFormat: Text.PlainText
}
