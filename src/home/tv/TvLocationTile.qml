import QtQuick
import Norva.Kit

// The TV layout's tile of a location: its flag, its name and, when one is
// chosen, the gateway's name (each at most two lines), and full-strength
// signal bars.
Rectangle {
    id: tile
    objectName: "tvLocationTile"

    property string name
    property string gatewayName
    property string iconUrl

    implicitWidth: 300
    implicitHeight: Math.max(texts.implicitHeight, 24) + 2 * NorvaSpacing.sm
    radius: NorvaRadii.md
    color: NorvaColors.surface
    Accessible.role: Accessible.StaticText
    Accessible.name: gatewayName.length > 0 ? name + ", " + gatewayName : name

    CountryFlag {
        id: flag
        anchors.left: parent.left
        anchors.leftMargin: NorvaSpacing.sm
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 20
        imageUrl: tile.iconUrl
    }
    Column {
        id: texts
        anchors.left: flag.right
        anchors.leftMargin: NorvaSpacing.sm
        anchors.right: bars.left
        anchors.rightMargin: NorvaSpacing.xs
        anchors.verticalCenter: parent.verticalCenter
        NorvaText {
            objectName: "tvTileName"
            width: parent.width
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: tile.name
            textStyle: NorvaTypography.body
        }
        NorvaText {
            objectName: "tvTileGateway"
            width: parent.width
            visible: tile.gatewayName.length > 0
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: tile.gatewayName
            textStyle: NorvaTypography.caption
            color: NorvaColors.textSecondary
        }
    }
    SignalLevelIcon {
        id: bars
        anchors.right: parent.right
        anchors.rightMargin: NorvaSpacing.sm
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        size: 20
        level: SignalLevel.NorvaSignalLevel.high
    }
}
