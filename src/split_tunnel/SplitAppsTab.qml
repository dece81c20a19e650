pragma ComponentBehavior: Bound
import QtQuick
import Norva
import Norva.Kit

// The apps tab: one row per listed app (its icon from the current
// application listing, none while that loads or for an app that is not
// running) with a trash button; the empty-state panel when there is none;
// and "Add". The actions are signals.
SplitListTab {
    id: root
    property var apps: []
    property bool throughVpn: false
    signal addAppsRequested()
    signal removeAppRequested(string name, string packageId)

    entries: apps
    listName: "appList"
    emptyName: "appsEmptyState"
    emptyPanelName: "appsEmptyPanel"
    emptyTitle: L10n.tr.noSelectedApps
    emptyMessage: throughVpn ? L10n.tr.addAppsThroughHint : L10n.tr.addAppsBypassHint
    rowDelegate: SplitAppRow {
        required property var modelData
        objectName: "splitApp_" + modelData.packageId
        width: ListView.view.width
        name: modelData.name
        secondLine: modelData.packageId
        iconPng: modelData.icon
        removable: true
        onRemoveRequested: root.removeAppRequested(modelData.name, modelData.packageId)
    }

    NorvaButton {
        objectName: "addAppsButton"
        width: parent.width
        type: NorvaButton.Primary
        label: L10n.tr.add
        onClicked: root.addAppsRequested()
    }
}
