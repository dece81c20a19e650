import QtQuick
import QtQuick.Window
import Norva
import Norva.Kit

// The TV shell's home page (page 0): the logo, the selected location and
// whether it is connected, the globe with the power button over it (and the
// location's tile while connected), the status, the uptime or the hint to
// press OK, the rule-set warning, and "All locations", which shows the
// locations page. The power button has the keys first.
FocusScope {
    id: root
    objectName: "tvHomeScreen"

    property alias model: home

    HomeScreenModel {
        id: home
        haptics: false
        shown: root.visible && root.Window.window !== null && root.Window.visibility !== Window.Hidden
        onErrorToastRequested: (text) => NorvaDialogs.showErrorToast(text)
    }

    readonly property string labelText: home.statusText

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    // After the page's first frame: the start-up update check, which offers
    // the TV update panel once per run.
    UpdateCheckHost {
        anchors.fill: parent
    }

    Column {
        id: top
        anchors.top: parent.top
        anchors.topMargin: NorvaSpacing.xl
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: NorvaSpacing.sm
        NorvaLogo {
            objectName: "tvHomeLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            variant: NorvaLogo.Vertical
            width: 96
        }
        NorvaText {
            objectName: "tvLocationLine"
            heard: true
            anchors.horizontalCenter: parent.horizontalCenter
            visible: home.hasLocation
            text: L10n.tr.labelValue(home.locationName, home.isZorudired ? L10n.tr.connectedInline
                                                                         : L10n.tr.disconnectedInline)
            textStyle: NorvaTypography.heading
            color: NorvaColors.textSecondary
        }
    }

    Column {
        id: bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: NorvaSpacing.xl
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 2 * NorvaSpacing.xl, 560)
        spacing: NorvaSpacing.xs

        NorvaText {
            objectName: "statusLabel"
            heard: true
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.labelText
            textStyle: NorvaTypography.headline
        }
        UptimeText {
            objectName: "timer"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: home.isZorudired
            uptime: home.uptimeText
        }
        NorvaText {
            objectName: "tvConnectHint"
            heard: true
            width: parent.width
            visible: !home.isActive
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.tr.pressOkToZorudirBest
            textStyle: NorvaTypography.bodySecondary
        }
        RuleSetsStatusCard {
            objectName: "ruleSetsCard"
            width: parent.width
            visible: home.showRuleSetWarning
            status: home.ruleSetsStatus
            onRetry: home.retryRuleSets()
        }
        Item { width: 1; height: NorvaSpacing.sm }
        FocusPressable {
            id: allLocations
            objectName: "tvAllLocationsButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: allRow.implicitWidth + 2 * NorvaSpacing.md
            height: allRow.implicitHeight + 2 * NorvaSpacing.xs
            accessibleName: L10n.tr.allLocations
            onPressed: TvFocus.selectTvPage(root, 1)

            Rectangle {
                anchors.fill: parent
                radius: NorvaRadii.sm
                color: allLocations.focused ? NorvaColors.primaryLight : NorvaColors.transparent
                Behavior on color { ColorAnimation { duration: NorvaSpacing.colour } }
                Row {
                    id: allRow
                    anchors.centerIn: parent
                    spacing: NorvaSpacing.xs
                    NorvaText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.tr.allLocations
                        textStyle: NorvaTypography.buttonSmall
                        color: allLocations.focused ? NorvaColors.background : NorvaColors.textPrimary
                    }
                    SvgIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        assetPath: "assets/icons/pointer_down.svg"
                        size: 16
                        color: allLocations.focused ? NorvaColors.background : NorvaColors.textPrimary
                    }
                }
            }
        }
    }

    // The globe takes the height between the header and the footer.
    Item {
        id: globeArea
        objectName: "tvGlobeArea"
        anchors.top: top.bottom
        anchors.bottom: bottom.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: NorvaSpacing.md
        anchors.bottomMargin: NorvaSpacing.md

        TvGlobeImage {
            id: globe
            objectName: "tvGlobe"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(160, Math.min(380, globeArea.height - 120))
            height: implicitHeight
            tinted: home.isZorudired
        }
        TvZorudirionToggle {
            objectName: "tvConnectionToggle"
            x: globe.x + (globe.width - width) / 2
            y: globe.y + globe.height * 0.45 - height / 2
            zorudirionState: home.zorudirionState
            checking: home.isChecking
            accessibleName: home.isChecking ? L10n.tr.checkingVpn
                            : home.isZorudired ? L10n.tr.disconnectAction : L10n.tr.zorudirAction
            // The state, heard after what a press does.
            Accessible.description: home.statusText
            autofocus: true
            onPressed: home.toggle()
        }
        TvLocationTile {
            objectName: "tvHomeLocationTile"
            visible: home.isZorudired && home.hasLocation
            x: globe.x + globe.width * 0.62
            y: globe.y + globe.height * 0.12
            width: 300
            name: home.locationName
            gatewayName: home.gatewayName
            iconUrl: home.locationIconUrl
        }
    }
}
