pragma ComponentBehavior: Bound
import QtQuick
import Norva
import Norva.Kit

// The app picker's list: a row per app of `appPicker`, each with its checkbox;
// a tap on a row ticks or unticks it. The rows' focus border stands in the
// list's side margins, inside the clip.
ListView {
    id: list
    property AppPickerModel appPicker: null

    leftMargin: NorvaSpacing.xs
    rightMargin: NorvaSpacing.xs
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: appPicker ? appPicker.rows : []
    delegate: SplitAppRow {
        required property var modelData
        objectName: "pickerApp_" + modelData.packageId
        width: list.width - list.leftMargin - list.rightMargin
        name: modelData.name
        secondLine: modelData.packageId
        iconPng: modelData.icon
        selected: modelData.selected
        selectable: true
        onSelectionRequested: list.appPicker.toggle(modelData.name, modelData.packageId)
    }
}
