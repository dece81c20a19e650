pragma ComponentBehavior: Bound
import QtQuick

// A titled list of options for the TV layout, shown in a side panel or a
// modal dialog. The row of `selected` (or the first row, when `selected` is
// not among the options) takes the focus first; Up and Down move between the
// rows; pressing a row closes the panel with its option (and emits `chosen`).
TvPanel {
    id: card
    objectName: "tvChoiceList"

    property string title
    property var options: []
    property var selected
    property var labelOf: function (option) { return String(option) }
    property var secondaryOf: null
    // Two options are the same choice; by default strict equality.
    property var sameOption: function (a, b) { return a === b }

    signal chosen(var option)

    readonly property int currentIndex: {
        for (let i = 0; i < options.length; ++i)
            if (sameOption(options[i], selected))
                return i
        return -1
    }

    implicitWidth: 360 + 2 * NorvaSpacing.sm
    margin: NorvaSpacing.sm
    padding: NorvaSpacing.md
    spacing: NorvaSpacing.sm
    heading: card.title
    headingObjectName: "tvChoiceTitle"
    Accessible.role: Accessible.List
    Accessible.name: title

    ListView {
        id: list
        objectName: "tvChoiceRows"
        width: parent.width
        // Scrolls when the rows are taller than most of the window.
        height: card.Window.height > 0 ? Math.min(contentHeight, card.Window.height * 0.75) : contentHeight
        clip: true
        focus: true
        currentIndex: Math.max(0, card.currentIndex)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        model: card.options
        cacheBuffer: 100000
        delegate: TvChoiceItem {
            required property var modelData
            required property int index
            objectName: "tvChoice" + index
            width: list.width
            label: card.labelOf.call(card, modelData)
            secondary: typeof card.secondaryOf === "function" ? (card.secondaryOf.call(card, modelData) || "") : ""
            current: index === card.currentIndex
            autofocus: card.currentIndex >= 0 ? current : index === 0
            onPressed: {
                card.chosen(modelData)
                NorvaDialogs.popWith(modelData)
            }
        }
    }
}
