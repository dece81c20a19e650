import QtQuick

// Text in one of NorvaTypography's styles. `textStyle` gives the font and the
// line height; `weight` and `pixelSize` override the style's where a view
// asks for that.
//
// What a screen reader hears of it: nothing by default (decoration, a
// placeholder, or the label of a control that already speaks it). A text
// that carries information sets `heard` and is a static text with its
// content; a title sets `heading` and is a heading. Either leaves the tree
// while the text is hidden or empty.
Text {
    property TextStyle textStyle: NorvaTypography.body
    property int weight: textStyle.weight
    property real pixelSize: textStyle.size
    property bool heard: false
    property bool heading: false

    font.family: NorvaTypography.family
    font.pixelSize: pixelSize
    font.weight: weight
    // A style's line height is a multiple of its font size.
    lineHeightMode: textStyle.lineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: textStyle.lineHeight > 0 ? Math.round(pixelSize * textStyle.lineHeight) : 1.0
    color: textStyle.hasColour ? textStyle.colour : NorvaColors.textPrimary
    textFormat: Text.PlainText

    Accessible.role: heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !(heard || heading) || !visible || text.length === 0
}
