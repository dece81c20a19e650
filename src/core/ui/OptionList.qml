import QtQuick
import Norva

// A picker list: one row per option with its label; the selected one shows a
// ticked checkbox. A tap emits `optionSelected(option)`. `same(a, b)` says
// whether two options are equal (=== by default).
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

    delegate: Item {
        id: row
        required property int index
        required property var modelData
        readonly property bool isSelected: root.same(modelData, root.selected)
        objectName: "option" + index
        width: root.width - root.leftMargin - root.rightMargin
        height: Math.max(label.implicitHeight, NorvaSpacing.iconSize) + 2 * NorvaSpacing.sm

        Rectangle {
            anchors.fill: parent
            radius: NorvaRadii.md
            color: NorvaColors.withAlpha(NorvaColors.textPrimary, 0.08)
            visible: area.pressed
        }
        NorvaText {
            id: label
            anchors.left: parent.left
            anchors.right: tick.visible ? tick.left : parent.right
            anchors.leftMargin: NorvaSpacing.xs
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            text: root.labelOf(row.modelData)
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
        }
        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: root.optionSelected(row.modelData)
        }
    }
}
