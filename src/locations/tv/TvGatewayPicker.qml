pragma ComponentBehavior: Bound

import QtQuick
import Norva
import Norva.Kit

// The TV locations panel's gateway picker, shown in a side panel: the
// location's name over "Best server" (automatic selection) and one row per
// gateway, each with a radio mark. The marked row takes the focus: the
// selected gateway's, or "Best server" when none is selected. Pressing a row
// closes the panel with { gateway: name } (null for "Best server"); closing
// it in any other way gives no result.
TvPanel {
    id: card
    objectName: "tvGatewayPicker"

    property string locationName
    // The gateways' names, in order.
    property var gateways: []
    // The selected gateway's name; "" when none is selected.
    property string selectedGateway

    readonly property int selectedIndex: gateways.indexOf(selectedGateway)

    implicitWidth: 360 + 2 * NorvaSpacing.sm
    margin: NorvaSpacing.sm
    padding: NorvaSpacing.md
    spacing: NorvaSpacing.sm
    heading: card.locationName
    headingObjectName: "tvGatewayPickerTitle"
    Accessible.role: Accessible.List
    Accessible.name: locationName

    function choose(name) {
        NorvaDialogs.popWith({ gateway: name })
    }

    Flickable {
        id: scroller
        objectName: "tvGatewayRows"
        width: parent.width
        // Scrolls when the rows are taller than most of the window.
        height: card.Window.height > 0 ? Math.min(rows.implicitHeight, card.Window.height * 0.75)
                                        : rows.implicitHeight
        contentHeight: rows.implicitHeight
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: rows
            width: scroller.width
            TvChoiceItem {
                objectName: "tvGatewayBest"
                width: parent.width
                label: L10n.tr.bestServer
                secondary: L10n.tr.automaticSelection
                current: card.selectedIndex < 0
                onPressed: card.choose(null)
            }
            Repeater {
                model: card.gateways
                Column {
                    id: slot
                    required property var modelData
                    required property int index
                    width: rows.width
                    Rectangle {
                        width: parent.width
                        height: NorvaSpacing.hairline
                        color: NorvaColors.withAlpha(NorvaColors.textPrimary, 0.12)
                    }
                    TvChoiceItem {
                        objectName: "tvGateway" + slot.index
                        width: parent.width
                        label: slot.modelData
                        current: slot.index === card.selectedIndex
                        onPressed: card.choose(slot.modelData)
                    }
                }
            }
        }
    }
}
