pragma ComponentBehavior: Bound

import QtQuick
import Norva.Kit

// A location as one row: the flag, the title on one line, and the
// decorative blobs seeded by `keyText` (by the title when there is none).
// Selected rows use the highlighted background and border, and a screen
// reader hears them checked. Space or Enter on the focused row, or a tap
// anywhere on it, emits `clicked` once.
ChoiceButton {
    id: root
    property string title
    property string keyText
    property string flagUrl

    implicitWidth: 398
    implicitHeight: Math.max(44, implicitContentHeight + 2 * NorvaSpacing.sm)
    leftPadding: NorvaSpacing.sm
    rightPadding: NorvaSpacing.sm

    Accessible.name: title

    background: Rectangle {
        radius: NorvaRadii.xs
        color: root.selected ? NorvaColors.selectedSurface : NorvaColors.surface
        border.width: root.selected || root.visualFocus ? NorvaSpacing.hairline : 0
        border.color: root.selected ? NorvaColors.primary : NorvaColors.outlineFocused
        clip: true
        BlobBackground {
            anchors.fill: parent
            seedText: root.keyText.length > 0 ? root.keyText : root.title
            selected: root.selected
        }
    }

    contentItem: Content {}

    // The flag and the title.
    component Content: Item {
        implicitHeight: flag.implicitHeight
        CountryFlag {
            id: flag
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            imageUrl: root.flagUrl
        }
        NorvaText {
            objectName: "locationRowTitle"
            anchors.left: flag.right
            anchors.right: parent.right
            anchors.leftMargin: NorvaSpacing.sm
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textStyle: NorvaTypography.body
            color: NorvaColors.textPrimary
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
