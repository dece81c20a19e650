pragma ComponentBehavior: Bound

import QtQuick
import Norva
import Norva.Kit

// The page of the "/locations" branch: the server locations with the best
// server first, their gateways with measured times, and the pick of a
// location or a gateway. The rows, the selection and the pings come from
// the C++ singleton `Locations`; this page keeps only which location is open.
Item {
    id: page
    objectName: "locationsScreen"

    // The one location whose gateways are shown, or -1.
    property real expandedLocationId: -1
    readonly property bool disconnected: VpnZorudirion.state === EngineRecords.VpnZorudirionState.disconnected

    function refresh() {
        if (disconnected)
            Locations.reload()
        else
            NorvaDialogs.showTitledDialog(L10n.tr.pingUnavailable, pingUnavailableBody, {})
    }

    function toggle(locationId) {
        expandedLocationId = expandedLocationId === locationId ? -1 : locationId
    }

    SectionHeader {
        id: header
        objectName: "locationsHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: L10n.tr.locations
        trailing: Locations.measuring ? measuringIndicator : refreshAction
    }

    Component {
        id: measuringIndicator
        Item {
            objectName: "pingSpinner"
            Spinner {
                anchors.centerIn: parent
                size: 24
            }
        }
    }

    Component {
        id: refreshAction
        IconButton {
            objectName: "refreshButton"
            iconAsset: "assets/icons/refresh.svg"
            iconSize: 24
            area: 24
            accessibleName: L10n.tr.refreshList
            onClicked: page.refresh()
        }
    }

    Component {
        id: pingUnavailableBody
        Column {
            objectName: "pingUnavailableBody"
            spacing: NorvaSpacing.lg
            topPadding: NorvaSpacing.xxs
            bottomPadding: NorvaSpacing.md
            leftPadding: NorvaSpacing.md
            rightPadding: NorvaSpacing.md
            width: parent ? parent.width : 430
            NorvaText {
                width: parent.width - parent.leftPadding - parent.rightPadding
                text: L10n.tr.pingOnlyWhenDisconnected
                textStyle: NorvaTypography.body
                color: NorvaColors.textSecondary
                wrapMode: Text.Wrap
            }
            NorvaButton {
                objectName: "pingUnavailableGotIt"
                width: parent.width - parent.leftPadding - parent.rightPadding
                type: NorvaButton.Primary
                label: L10n.tr.gotIt
                onClicked: NorvaDialogs.popRoute()
            }
        }
    }

    Item {
        id: area
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ListLoadingIndicator {
            anchors.centerIn: parent
            visible: Locations.listState === LocationList.LocationListState.loading
        }

        NorvaButton {
            objectName: "locationsRetry"
            anchors.centerIn: parent
            visible: Locations.listState === LocationList.LocationListState.failed
            type: NorvaButton.Secondary
            label: L10n.tr.retryAction
            onClicked: Locations.reload()
        }

        ListView {
            id: list
            objectName: "locationsList"
            anchors.fill: parent
            visible: Locations.listState === LocationList.LocationListState.ready
            clip: true
            spacing: NorvaSpacing.xs // the list gap
            topMargin: NorvaSpacing.md
            bottomMargin: NorvaSpacing.lg
            leftMargin: NorvaSpacing.md
            rightMargin: NorvaSpacing.md
            boundsBehavior: Flickable.StopAtBounds
            // A change of a ping or of the selection updates the rows it
            // touches in place; only the rows on screen (and the cache
            // below) are made at all.
            model: Locations.model

            // The row is a group or a single location; the host makes it as
            // wide as itself, in this file's context.
            delegate: ComponentHost {
                id: slot
                required property int index
                required property var row
                width: list.width - list.leftMargin - list.rightMargin
                fillWidth: true
                objectName: "locationItem" + index
                sourceComponent: row.kind === "group" ? groupRow : singleRow

                Component {
                    id: singleRow
                    LocationRow {
                        objectName: slot.row.kind === "best" ? "bestServerRow" : "bridgeRow" + slot.row.locationId
                        title: slot.row.kind === "best" ? L10n.tr.bestServer : (slot.row.name || "")
                        keyText: slot.row.keyText || ""
                        flagUrl: slot.row.iconUrl || ""
                        selected: slot.row.selected || false
                        onClicked: Locations.pickLocation(slot.row.locationId)
                    }
                }
                Component {
                    id: groupRow
                    LocationGroupRow {
                        objectName: "locationGroup" + slot.row.locationId
                        name: slot.row.name || ""
                        subtitle: L10n.tr.serversCount(slot.row.gatewayCount || 0)
                        flagUrl: slot.row.iconUrl || ""
                        level: slot.row.level === undefined ? SignalLevelIcon.High : slot.row.level
                        expanded: page.expandedLocationId === slot.row.locationId
                        selected: slot.row.selected || false
                        gateways: slot.row.gateways || []
                        onTapped: Locations.pickLocation(slot.row.locationId)
                        onToggled: page.toggle(slot.row.locationId)
                        onGatewayTapped: (name) => Locations.pickGateway(slot.row.locationId, name)
                    }
                }
            }
        }

        // A list with no location at all: say so, and offer to load it
        // again (above the list, which would take the taps).
        EmptyStatePanel {
            objectName: "locationsEmpty"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: NorvaSpacing.md
            anchors.rightMargin: NorvaSpacing.md
            anchors.verticalCenter: parent.verticalCenter
            visible: list.visible && list.count === 0
            title: L10n.tr.noLocations
            message: L10n.tr.noLocationsMessage
            actionLabel: L10n.tr.refreshList
            onActionClicked: Locations.reload()
        }
    }

    // After every change of what the page shows while it has a list (the
    // connection state and a reload of the same list included), the pings
    // are measured (the notifier decides whether anything is due). The timer
    // dies with the page, so a page that is gone measures nothing.
    Timer {
        id: measureSoon
        interval: 0
        onTriggered: if (Locations.listState === LocationList.LocationListState.ready) Locations.measurePings()
    }
    Component.onCompleted: measureSoon.restart()

    Connections {
        target: Locations
        function onListBuilt() { measureSoon.restart() }
        function onListLoadFailed(text) { NorvaDialogs.showErrorToast(text) }
        function onPickFailed(text) { NorvaDialogs.showErrorToast(text) }
    }
}
