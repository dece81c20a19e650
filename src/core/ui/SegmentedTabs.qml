import QtQuick
import Norva

// Equal segments; a tap on any segment (also the selected one) emits
// `indexChosen(index)`.
Item {
    id: root
    property var items: []
    property int selectedIndex: 0
    signal indexChosen(int index)

    readonly property real gap: NorvaSpacing.xxs
    readonly property real segmentWidth: items.length > 0
        ? (width - 2 * NorvaSpacing.xxs - gap * (items.length - 1)) / items.length : 0

    implicitWidth: 320
    implicitHeight: 36 + 2 * NorvaSpacing.xxs

    Row {
        x: NorvaSpacing.xxs
        y: NorvaSpacing.xxs
        spacing: root.gap
        Repeater {
            model: root.items
            delegate: Item {
                id: segment
                objectName: "segment" + index
                required property int index
                required property var modelData
                readonly property bool selected: index === root.selectedIndex
                width: root.segmentWidth
                height: 36
                Rectangle {
                    anchors.fill: parent
                    radius: NorvaRadii.xs
                    color: NorvaColors.white
                    visible: segment.selected
                }
                NorvaText {
                    anchors.fill: parent
                    anchors.leftMargin: NorvaSpacing.xxs
                    anchors.rightMargin: NorvaSpacing.xxs
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: String(segment.modelData)
                    textStyle: NorvaTypography.button
                    weight: segment.selected ? Font.DemiBold : NorvaTypography.button.weight
                    color: segment.selected ? NorvaColors.tabSelectedText
                                            : NorvaColors.withAlpha(NorvaColors.textPrimary, 0.6)
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.indexChosen(segment.index)
                }
            }
        }
    }
}
