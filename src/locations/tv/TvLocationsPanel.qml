pragma ComponentBehavior: Bound

import QtQuick
import Norva
import Norva.Kit

// The TV shell's locations page: the same list as the desktop screen (from
// the singleton `Locations`) in a panel at most 512 wide. Every row takes
// the focus; the selected one first. "Best server" and locations without
// gateways are picked at once; a location with gateways opens the gateway
// picker in a side panel. A pick is stored and reconnects a connected
// tunnel without leaving the page. Ping times are not shown here.
FocusScope {
    id: page
    objectName: "tvLocationsPanel"

    readonly property bool disconnected: VpnZorudirion.state === EngineRecords.VpnZorudirionState.disconnected

    function refresh() {
        if (disconnected)
            Locations.reload()
        else
            NorvaDialogs.showModalDialog(pingUnavailablePanel, {}, true, null)
    }

    function choose(row) {
        if (row.kind === "group" && (row.gateways || []).length > 0)
            openGatewayPicker(row)
        else
            Locations.pickFromPanel(row.locationId, null)
    }

    function openGatewayPicker(row) {
        const names = row.gateways.map(gateway => gateway.name)
        const selected = row.gateways.find(gateway => gateway.selected)
        NorvaDialogs.showSidePanel(gatewayPicker, {
            locationName: row.name || "",
            gateways: names,
            selectedGateway: selected ? selected.name : ""
        }, function (result) {
            if (result !== undefined && result !== null)
                Locations.pickFromPanel(row.locationId, result.gateway)
        })
    }

    Component {
        id: gatewayPicker
        TvGatewayPicker {}
    }

    Component {
        id: pingUnavailablePanel
        MessagePanel {
            objectName: "tvPingUnavailable"
            title: L10n.tr.pingUnavailable
            message: L10n.tr.pingOnlyWhenDisconnected
            primaryLabel: L10n.tr.gotIt
            primaryAction: NorvaDialogs.popRoute
            primaryAutofocus: true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    TvMaxWidthBox {
        id: box
        anchors.fill: parent
        anchors.margins: NorvaSpacing.xl
        maxWidth: 512

        Item {
            id: header
            width: parent.width
            height: 48
            NorvaText {
                objectName: "tvLocationsTitle"
                anchors.left: parent.left
                anchors.right: refreshButton.left
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: L10n.tr.locations
                textStyle: NorvaTypography.display
                color: NorvaColors.textPrimary
            }
            FocusPressable {
                id: refreshButton
                objectName: "tvLocationsRefresh"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                accessibleName: L10n.tr.refreshList
                onPressed: page.refresh()
                Rectangle {
                    anchors.fill: parent
                    radius: NorvaRadii.sm
                    color: refreshButton.focused ? NorvaColors.primaryLight : NorvaColors.transparent
                    Behavior on color { ColorAnimation { duration: NorvaSpacing.colour } }
                    SvgIcon {
                        anchors.centerIn: parent
                        assetPath: "assets/icons/refresh.svg"
                        size: 24
                        color: refreshButton.focused ? NorvaColors.background : NorvaColors.textPrimary
                    }
                }
            }
        }

        Item {
            id: area
            y: header.height + NorvaSpacing.md
            width: parent.width
            height: parent.height - y

            ListLoadingIndicator {
                anchors.centerIn: parent
                visible: Locations.listState === LocationList.LocationListState.loading
            }

            TvButton {
                objectName: "tvLocationsRetry"
                anchors.centerIn: parent
                visible: Locations.listState === LocationList.LocationListState.failed
                enabled: visible
                type: TvButton.Primary
                label: L10n.tr.tvRetry
                // Takes the page's focus whenever it shows.
                onVisibleChanged: if (visible) focus = true
                onPressed: Locations.reload()
            }

            // A list with no location at all: say so, and offer to load
            // it again (the button takes the page's focus when it shows).
            Column {
                objectName: "tvLocationsEmpty"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: list.visible && list.count === 0
                spacing: NorvaSpacing.lg
                EmptyStatePanel {
                    objectName: "tvLocationsEmptyPanel"
                    width: parent.width
                    title: L10n.tr.noLocations
                    message: L10n.tr.noLocationsMessage
                }
                TvButton {
                    objectName: "tvLocationsReload"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: parent.visible
                    enabled: visible
                    type: TvButton.Primary
                    label: L10n.tr.refreshList
                    onVisibleChanged: if (visible) focus = true
                    onPressed: Locations.reload()
                }
            }

            ListView {
                id: list
                objectName: "tvLocationsList"
                anchors.fill: parent
                visible: Locations.listState === LocationList.LocationListState.ready
                enabled: visible
                focus: visible
                clip: true
                spacing: NorvaSpacing.xs
                bottomMargin: NorvaSpacing.lg
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                // Every row exists, so the arrows can reach all of them.
                cacheBuffer: 100000
                model: Locations.rows.length
                currentIndex: {
                    const rows = Locations.rows
                    for (let i = 0; i < rows.length; ++i)
                        if (rows[i].selected)
                            return i
                    return 0
                }

                delegate: FocusPressable {
                    id: rowItem
                    required property int index
                    readonly property var row: Locations.rows[index] || ({})
                    readonly property bool best: row.kind === "best"
                    readonly property bool hasGateways: row.kind === "group" && (row.gateways || []).length > 0
                    readonly property color ink: focused ? NorvaColors.background : NorvaColors.textPrimary

                    objectName: best ? "tvBestServerRow" : "tvLocationRow" + row.locationId
                    width: list.width
                    height: Math.max(56, texts.implicitHeight + 2 * NorvaSpacing.sm)
                    autofocus: index === list.currentIndex
                    accessibleName: hasGateways ? label.text + ", " + subtitle.text : label.text
                    Accessible.checked: row.selected || false
                    onPressed: page.choose(row)

                    Rectangle {
                        anchors.fill: parent
                        radius: NorvaRadii.sm
                        color: rowItem.focused ? NorvaColors.primaryLight
                             : (rowItem.row.selected ? NorvaColors.selectedSurface : NorvaColors.transparent)
                        border.width: rowItem.row.selected && !rowItem.focused ? NorvaSpacing.hairline : 0
                        border.color: NorvaColors.outline
                        Behavior on color { ColorAnimation { duration: NorvaSpacing.colour } }

                        CountryFlag {
                            id: flag
                            anchors.left: parent.left
                            anchors.leftMargin: NorvaSpacing.sm
                            anchors.verticalCenter: parent.verticalCenter
                            imageUrl: rowItem.row.iconUrl || ""
                        }
                        Column {
                            id: texts
                            anchors.left: flag.right
                            anchors.leftMargin: NorvaSpacing.sm
                            anchors.right: trailing.left
                            anchors.rightMargin: NorvaSpacing.xs
                            anchors.verticalCenter: parent.verticalCenter
                            NorvaText {
                                id: label
                                objectName: "tvLocationName"
                                width: parent.width
                                elide: Text.ElideRight
                                text: rowItem.best ? L10n.tr.bestServer : (rowItem.row.name || "")
                                textStyle: NorvaTypography.body
                                color: rowItem.ink
                            }
                            NorvaText {
                                id: subtitle
                                objectName: "tvLocationSubtitle"
                                width: parent.width
                                visible: rowItem.hasGateways
                                elide: Text.ElideRight
                                text: L10n.tr.serversCount(rowItem.row.gatewayCount || 0)
                                textStyle: NorvaTypography.caption
                                color: rowItem.focused ? NorvaColors.background : NorvaColors.textSecondary
                            }
                        }
                        Row {
                            id: trailing
                            anchors.right: parent.right
                            anchors.rightMargin: NorvaSpacing.sm
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: NorvaSpacing.xs
                            visible: rowItem.hasGateways
                            SignalLevelIcon {
                                objectName: "tvLocationSignal"
                                anchors.verticalCenter: parent.verticalCenter
                                size: 24
                                level: SignalLevelIcon.High
                            }
                            SvgIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                assetPath: "assets/icons/chevron_right.svg"
                                size: 16
                                color: rowItem.focused ? NorvaColors.background : NorvaColors.textSecondary
                            }
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: Locations
        function onListLoadFailed(text) { NorvaDialogs.showTvToast(text) }
    }
}
