import QtQuick
import Norva
import Norva.Kit

// The apps tab: one row per listed app (its icon from the current
// application listing, none while that loads or for an app that is not
// running) with a trash button; the empty-state panel when there is none;
// and "Add". The actions are signals.
Item {
    id: root
    property var apps: []
    property bool throughVpn: false
    signal addAppsRequested()
    signal removeAppRequested(string name, string packageId)

    implicitWidth: 398
    implicitHeight: 400

    ListView {
        id: list
        objectName: "appList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: addButton.top
        anchors.bottomMargin: NorvaSpacing.sm
        visible: root.apps.length > 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.apps
        delegate: SplitAppRow {
            required property var modelData
            objectName: "splitApp_" + modelData.packageId
            width: list.width
            name: modelData.name
            secondLine: modelData.packageId
            iconPng: modelData.icon
            removable: true
            onRemoveRequested: root.removeAppRequested(modelData.name, modelData.packageId)
        }
    }

    Flickable {
        id: empty
        objectName: "appsEmptyState"
        anchors.fill: list
        visible: root.apps.length === 0
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, panel.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        EmptyStatePanel {
            id: panel
            objectName: "appsEmptyPanel"
            width: empty.width
            y: Math.max(0, (empty.height - implicitHeight) / 2)
            title: L10n.tr.noSelectedApps
            message: root.throughVpn ? L10n.tr.addAppsThroughHint : L10n.tr.addAppsBypassHint
        }
    }

    NorvaButton {
        id: addButton
        objectName: "addAppsButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        type: NorvaButton.Primary
        label: L10n.tr.add
        onClicked: root.addAppsRequested()
    }
}
