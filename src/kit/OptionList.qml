pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// A picker list: one row per option with its label; the selected one shows a
// ticked checkbox. A tap (or Space/Enter on the focused row) emits
// `optionSelected(option)`. `same(a, b)` says whether two options are equal
// (=== by default). Tab moves from row to row; a screen reader hears each
// row as a list item, checked when it is the selected option.
ListView {
    id: root
    property var options: []
    property var selected
    property var labelOf: function (option) { return String(option) }
    property var same: function (a, b) { return a === b }
    signal optionSelected(var option)

    implicitWidth: 320
    implicitHeight: contentHeight
    interactive: contentHeight > height
    clip: true
    leftMargin: NorvaSpacing.xs
    rightMargin: NorvaSpacing.xs
    model: options

    Accessible.role: Accessible.List
    Accessible.ignored: !visible

    delegate: T.ItemDelegate {
        id: row
        required property int index
        required property var modelData
        readonly property bool isSelected: root.same.call(root, modelData, root.selected)
        objectName: "option" + index
        width: root.width - root.leftMargin - root.rightMargin
        height: Math.max(label.implicitHeight, NorvaSpacing.iconSize) + 2 * NorvaSpacing.sm
        padding: 0
        text: root.labelOf.call(root, modelData)
        checkable: false
        checked: isSelected
        focusPolicy: Qt.StrongFocus

        onClicked: root.optionSelected(row.modelData)
        Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) row.clicked() }
        Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) row.clicked() }

        Accessible.role: Accessible.ListItem
        Accessible.ignored: !visible
        Accessible.name: text
        Accessible.checkable: true
        Accessible.checked: isSelected
        Accessible.onPressAction: row.clicked()

        background: Rectangle {
            radius: NorvaRadii.md
            color: NorvaColors.withAlpha(NorvaColors.textPrimary, 0.08)
            visible: row.pressed
        }
        NorvaText {
            id: label
            anchors.left: parent.left
            anchors.right: tick.visible ? tick.left : parent.right
            anchors.leftMargin: NorvaSpacing.xs
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            text: row.text
            textStyle: NorvaTypography.heading
            color: NorvaColors.textPrimary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        NorvaCheckbox {
            id: tick
            anchors.right: parent.right
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            visible: row.isSelected
            value: true
            enabled: false
            Accessible.ignored: true
        }
        // Inside the row and 2 px in from its edge, clear of the rows
        // above and below.
        onVisualFocusChanged: NorvaFocus.showRing(row, NorvaRadii.md, NorvaSpacing.focusRingGap)
    }
}
