import QtQuick

// The card of the TV layout's dialogs and side panels: a rounded box in the
// surface colour, `margin` inside the panel's edges, that keeps taps from
// reaching what lies below it. Inside, `padding` from the box's edges, a
// column holds the optional `heading` and then the panel's own items,
// `spacing` apart.
Item {
    id: panel

    property string heading
    property string headingObjectName
    property TextStyle headingStyle: NorvaTypography.heading
    property int headingAlignment: Text.AlignLeft
    property real margin: 0
    property real padding: NorvaSpacing.lg
    property alias spacing: column.spacing
    default property alias content: column.data

    implicitHeight: column.implicitHeight + 2 * padding + 2 * margin

    Rectangle {
        id: box
        anchors.fill: parent
        anchors.margins: panel.margin
        color: NorvaColors.surface
        radius: NorvaRadii.lg

        MouseArea { anchors.fill: parent }

        Column {
            id: column
            x: panel.padding
            y: panel.padding
            width: box.width - 2 * panel.padding

            NorvaText {
                objectName: panel.headingObjectName
                heading: true
                visible: panel.heading.length > 0
                width: parent.width
                horizontalAlignment: panel.headingAlignment
                wrapMode: Text.Wrap
                text: panel.heading
                textStyle: panel.headingStyle
                color: NorvaColors.textPrimary
            }
        }
    }
}
