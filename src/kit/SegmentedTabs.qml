import QtQuick
import QtQuick.Templates as T
import Norva

// Equal segments; a tap on any segment (also the selected one), or Space or
// Enter on the focused segment, emits `indexChosen(index)`. The caller owns
// `selectedIndex`: a segment never selects itself. Tab moves from segment to
// segment; Left and Right move between them too.
T.TabBar {
    id: root
    property var items: []
    property int selectedIndex: 0
    // What a screen reader calls the tab list.
    property string accessibleName
    signal indexChosen(int index)

    readonly property real gap: NorvaSpacing.xxs
    readonly property real segmentWidth: items.length > 0
        ? (width - 2 * NorvaSpacing.xxs - gap * (items.length - 1)) / items.length : 0

    implicitWidth: 320
    implicitHeight: 36 + 2 * NorvaSpacing.xxs
    padding: NorvaSpacing.xxs
    spacing: gap
    // The bar centres its tabs vertically in this height.
    contentHeight: 36

    Accessible.role: Accessible.PageTabList
    Accessible.ignored: !visible
    Accessible.name: accessibleName

    contentItem: Row {
        spacing: root.gap
        Repeater { model: root.contentModel }
    }

    Repeater {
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
            onVisualFocusChanged: NorvaFocus.showRing(segment, NorvaRadii.xs)
        }
    }

    // Keyboard focus to segment `index` (clamped), as Tab would give it.
    function moveFocus(index) {
        const target = itemAt(Math.max(0, Math.min(count - 1, index)))
        if (target)
            target.forceActiveFocus(Qt.TabFocusReason)
    }
}
