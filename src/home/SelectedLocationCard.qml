import QtQuick
import QtQuick.Templates as T
import Norva
import Norva.Kit

// The selected server location on the home screen: flag, name, the gateway
// (or "Automatic selection"), a full signal and a chevron. Without a
// selection: a loading placeholder while the list loads, else "Best server".
// A tap anywhere (or Space/Enter) emits `clicked`.
T.AbstractButton {
    id: root
    property bool hasLocation: false
    property bool loading: false
    property string locationName
    property string iconUrl
    // The selected gateway's name; empty for an automatic selection.
    property string gatewayName

    readonly property string secondLine: gatewayName.length > 0 ? gatewayName : L10n.tr.automaticSelection

    implicitWidth: 398
    implicitHeight: 64
    focusPolicy: Qt.StrongFocus
    text: hasLocation ? locationName + ", " + secondLine : L10n.tr.bestServer
    Accessible.role: Accessible.Button
    // The selection itself, as the card shows it.
    Accessible.name: text
    Accessible.ignored: !visible

    background: Item {
        GlowBox {
            x: -glowSize
            y: -glowSize
            width: parent.width + 2 * glowSize
            height: parent.height + 2 * glowSize
            glowSize: 18
            cornerRadius: NorvaRadii.md
            fillColor: root.pressed ? NorvaColors.selectedSurface : NorvaColors.surface
            glowColor: NorvaColors.withAlpha(NorvaColors.primary, 0.45)
        }
        Rectangle {
            anchors.fill: parent
            radius: NorvaRadii.md
            color: NorvaColors.transparent
            border.width: 2
            border.color: NorvaColors.outlineFocused
            visible: root.visualFocus
        }
    }

    contentItem: Item {
        Row {
            objectName: "selectedLocation"
            visible: root.hasLocation
            anchors.fill: parent
            anchors.leftMargin: NorvaSpacing.md
            anchors.rightMargin: NorvaSpacing.md
            spacing: 0
            CountryFlag {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 20
                imageUrl: root.iconUrl
            }
            Item { width: NorvaSpacing.sm; height: 1 }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28 - NorvaSpacing.sm - 24 - NorvaSpacing.xs - 24
                NorvaText {
                    objectName: "locationName"
                    width: parent.width
                    text: root.locationName
                    textStyle: NorvaTypography.body
                    elide: Text.ElideRight
                }
                NorvaText {
                    objectName: "locationSecondLine"
                    width: parent.width
                    text: root.secondLine
                    textStyle: NorvaTypography.caption
                    color: NorvaColors.textSecondary
                    elide: Text.ElideRight
                }
            }
            SignalLevelIcon {
                anchors.verticalCenter: parent.verticalCenter
                level: SignalLevel.NorvaSignalLevel.high
                size: 24
            }
            Item { width: NorvaSpacing.xs; height: 1 }
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                assetPath: "assets/icons/chevron_right.svg"
                size: 24
                color: NorvaColors.textPrimary
            }
        }
        SkeletonRow {
            objectName: "locationLoading"
            visible: !root.hasLocation && root.loading
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: NorvaSpacing.md
            anchors.rightMargin: NorvaSpacing.md
        }
        NorvaText {
            objectName: "bestServer"
            visible: !root.hasLocation && !root.loading
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: NorvaSpacing.md
            text: L10n.tr.bestServer
            textStyle: NorvaTypography.body
        }
    }
}
