pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// Equal segments; a tap on any segment (also the selected one), or Space or
// Enter on the focused segment, emits `indexChosen(index)`. The caller owns
// `selectedIndex`: a segment never selects itself. Tab moves from segment to
// segment; Left and Right move between them too.
//
// The segments live in the bar's own row, made by one Repeater over `items`:
// new texts (a language switch) rebuild them in place. A Repeater handed to
// a TabBar's content model instead is moved into the bar's content item, and
// the segments it rebuilds there never reach the bar's list: they were left
// undrawn and deaf to taps.
FocusScope {
    id: root
    property var items: []
    property int selectedIndex: 0
    // What a screen reader calls the tab list.
    property string accessibleName
    signal indexChosen(int index)

    readonly property real padding: NorvaSpacing.xxs
    readonly property real gap: NorvaSpacing.xxs
    readonly property real segmentWidth: items.length > 0
        ? (width - 2 * padding - gap * (items.length - 1)) / items.length : 0
    // The segments shown now.
    readonly property int count: segments.count

    implicitWidth: 320
    implicitHeight: 36 + 2 * padding
    activeFocusOnTab: false

    Accessible.role: Accessible.PageTabList
    Accessible.ignored: !visible
    Accessible.name: accessibleName

    Row {
        id: row
        objectName: "segmentRow"
        x: root.padding
        y: root.padding
        spacing: root.gap

        Repeater {
            id: segments
            model: root.items
            delegate: T.TabButton {
                id: segment
                objectName: "segment" + index
                required property int index
                required property var modelData
                readonly property bool selected: index === root.selectedIndex
                width: root.segmentWidth
                height: 36
                implicitHeight: 36
                padding: 0
                text: String(modelData)
                checkable: false
                autoExclusive: false
                checked: selected
                focusPolicy: Qt.StrongFocus

                onClicked: root.indexChosen(segment.index)
                Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) segment.clicked() }
                Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) segment.clicked() }
                Keys.onLeftPressed: root.moveFocus(segment.index - 1)
                Keys.onRightPressed: root.moveFocus(segment.index + 1)

                Accessible.role: Accessible.PageTab
                Accessible.ignored: !visible
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.selected: selected
                Accessible.onPressAction: segment.clicked()

                background: Rectangle {
                    radius: NorvaRadii.xs
                    color: NorvaColors.white
                    visible: segment.selected
                }
                contentItem: NorvaText {
                    leftPadding: NorvaSpacing.xxs
                    rightPadding: NorvaSpacing.xxs
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: segment.text
                    textStyle: NorvaTypography.button
                    weight: segment.selected ? Font.DemiBold : NorvaTypography.button.weight
                    color: segment.selected ? NorvaColors.tabSelectedText
                                            : NorvaColors.withAlpha(NorvaColors.textPrimary, 0.6)
                }
                // Inside the segment: outside it the ring would reach the
                // next segment across the gap.
                onVisualFocusChanged: NorvaFocus.showRing(segment, NorvaRadii.xs, 0)
            }
        }
    }

    // Keyboard focus to segment `index` (clamped), as Tab would give it.
    function moveFocus(index) {
        const target = segments.itemAt(Math.max(0, Math.min(segments.count - 1, index)))
        if (target)
            target.forceActiveFocus(Qt.TabFocusReason)
    }
}
