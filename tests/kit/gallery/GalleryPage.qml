import QtQuick
import Norva
import Norva.Kit

// One page of the kit gallery: a titled column of labelled samples.
Rectangle {
    id: page
    property string title
    default property alias samples: column.data
    width: 430
    height: 860
    color: NorvaColors.background

    NorvaText {
        id: heading
        x: NorvaSpacing.md
        y: NorvaSpacing.sm
        text: page.title
        textStyle: NorvaTypography.display
    }
    Column {
        id: column
        anchors.top: heading.bottom
        anchors.topMargin: NorvaSpacing.sm
        x: NorvaSpacing.md
        width: page.width - 2 * NorvaSpacing.md
        spacing: NorvaSpacing.sm
    }
}
