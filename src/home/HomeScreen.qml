pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import Norva
import Norva.Kit

// The home screen (route "/home"): the power button, the status, the uptime,
// the exit IP and the selected location. Everything shown comes from the
// HomeScreenModel made with the screen.
Item {
    id: root
    objectName: "homeScreen"

    property alias model: home

    HomeScreenModel {
        id: home
        shown: root.visible && root.Window.window !== null && root.Window.visibility !== Window.Hidden
        onErrorToastRequested: (text) => NorvaDialogs.showErrorToast(text)
    }

    readonly property string labelText: home.statusText

    OrbsBackground {
        objectName: "orbs"
        anchors.fill: parent
        visible: home.isActive
        busy: home.isBusy
    }

    // The content sits in the update check's host: after the first frame it
    // offers an update when the remote configuration has one.
    UpdateCheckHost {
        id: content
        anchors.fill: parent
        anchors.topMargin: NorvaInsets.top
        anchors.leftMargin: NorvaSpacing.md
        anchors.rightMargin: NorvaSpacing.md
        anchors.bottomMargin: NorvaInsets.bottom

        Column {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 14
            spacing: NorvaSpacing.sm

            NorvaLogo {
                objectName: "homeLogo"
                variant: NorvaLogo.Horizontal
                width: 84
            }
            RuleSetsStatusCard {
                objectName: "ruleSetsCard"
                width: parent.width
                visible: home.showRuleSetWarning
                status: home.ruleSetsStatus
                onRetry: home.retryRuleSets()
            }
        }

        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: parent.bottom

            Column {
                id: centre
                anchors.centerIn: parent
                width: parent.width

                ZorudirionToggle {
                    objectName: "connectionToggle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    zorudirionState: home.zorudirionState
                    checking: home.isChecking
                    text: home.isChecking ? L10n.tr.checkingVpn
                          : home.isZorudired ? L10n.tr.disconnectAction : L10n.tr.zorudirAction
                    // The state, heard after what a press does; its change
                    // is heard while the button has the focus.
                    Accessible.description: home.statusText
                    focus: true
                    onClicked: home.toggle()
                }
                Item { width: 1; height: NorvaSpacing.xl }

                AnimatedSwitcher {
                    objectName: "statusSwitcher"
                    anchors.horizontalCenter: parent.horizontalCenter
                    key: root.labelText
                    function componentFor(key: string): Component { return statusLabel }
                }

                Item { width: 1; height: NorvaSpacing.xs }
                AnimatedSwitcher {
                    objectName: "uptimeSwitcher"
                    anchors.horizontalCenter: parent.horizontalCenter
                    key: home.isActive ? "timer" : "noTimer"
                    function componentFor(key: string): Component { return key === "timer" ? timer : noTimer }
                }

                Item { width: 1; height: 10 }
                AnimatedSwitcher {
                    objectName: "exitIpSwitcher"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width
                    key: home.isZorudired && home.selective ? "exitIpSelective"
                         : home.isZorudired && home.exitIp.length > 0 ? "exitIp" : "noExitIp"
                    function componentFor(key: string): Component {
                        return key === "exitIpSelective" ? exitIpSelective : key === "exitIp" ? exitIp : noExitIp
                    }
                }

                Item { width: 1; height: 60 }
                SelectedLocationCard {
                    objectName: "selectedLocationCard"
                    width: parent.width
                    hasLocation: home.hasLocation
                    loading: home.locationsLoading
                    locationName: home.locationName
                    iconUrl: home.locationIconUrl
                    gatewayName: home.gatewayName
                    onClicked: Router.go("/locations")
                }
            }
        }
    }

    Component {
        id: statusLabel
        NorvaText {
            objectName: "statusLabel"
            property string switchKey
            text: switchKey
            heard: true
            textStyle: NorvaTypography.headline
            horizontalAlignment: Text.AlignHCenter
        }
    }
    Component {
        id: timer
        UptimeText {
            objectName: "timer"
            uptime: home.uptimeText
            heard: true
        }
    }
    Component {
        id: noTimer
        UptimeText {
            objectName: "noTimer"
            opacity: 0
            uptime: "00:00:00"
        }
    }
    Component {
        id: exitIp
        Row {
            objectName: "exitIp"
            spacing: NorvaSpacing.xs
            PulseDot {
                anchors.verticalCenter: parent.verticalCenter
                running: visible
            }
            NorvaText {
                objectName: "exitIpText"
                heard: true
                anchors.verticalCenter: parent.verticalCenter
                text: home.exitIp
                textStyle: NorvaTypography.body
                color: NorvaColors.textSecondary
            }
        }
    }
    Component {
        id: exitIpSelective
        NorvaText {
            objectName: "exitIpSelective"
            heard: true
            width: centre.width
            text: L10n.tr.ipCheckUnavailableSelective
            textStyle: NorvaTypography.body
            color: NorvaColors.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
    Component {
        id: noExitIp
        Item {
            objectName: "noExitIp"
            opacity: 0
            implicitWidth: home.selective ? selectiveText.implicitWidth : placeholderRow.implicitWidth
            implicitHeight: home.selective ? selectiveText.implicitHeight : placeholderRow.implicitHeight
            Row {
                id: placeholderRow
                visible: !home.selective
                spacing: NorvaSpacing.xs
                Item { width: 18; height: 18 }
                NorvaText { text: "0.0.0.0"; textStyle: NorvaTypography.body }
            }
            NorvaText {
                id: selectiveText
                visible: home.selective
                width: centre.width
                text: L10n.tr.ipCheckUnavailableSelective
                textStyle: NorvaTypography.body
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }
}
