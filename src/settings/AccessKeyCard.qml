import QtQuick
import Norva
import Norva.Kit

// The settings screen's account card: a key tile, the title and a line of
// text (in the warning colour when `expired`), and a copy button when
// `copyable` (its tap emits `copyRequested`).
Item {
    id: card
    property string title
    property string text
    property bool expired: false
    property bool copyable: false
    signal copyRequested()

    implicitWidth: 360
    implicitHeight: Math.max(row.implicitHeight, 40) + 2 * NorvaSpacing.md

    // The shadow: a soft darker copy of the card, offset downwards.
    Rectangle {
        anchors.fill: face
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: face.radius
        color: NorvaColors.black
        opacity: 0.35
    }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: NorvaRadii.lg
        color: NorvaColors.surface

        Row {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: NorvaSpacing.md
            anchors.rightMargin: NorvaSpacing.md
            anchors.verticalCenter: parent.verticalCenter
            spacing: NorvaSpacing.xs

            Rectangle {
                id: tile
                width: 40
                height: 40
                radius: NorvaRadii.sm
                color: NorvaColors.selectedSurface
                anchors.verticalCenter: parent.verticalCenter
                SvgIcon {
                    anchors.centerIn: parent
                    assetPath: "assets/icons/key.svg"
                    size: 24
                    rotation: -45
                    color: NorvaColors.primarySoft
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - tile.width - row.spacing
                       - (card.copyable ? copyButton.width + row.spacing : 0)
                NorvaText {
                    objectName: "accessKeyCardTitle"
                    heard: true
                    width: parent.width
                    text: card.title
                    textStyle: NorvaTypography.body
                    weight: 700
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                NorvaText {
                    objectName: "accessKeyCardText"
                    heard: true
                    width: parent.width
                    text: card.text
                    textStyle: NorvaTypography.body
                    color: card.expired ? NorvaColors.alert : NorvaColors.textSecondary
                    wrapMode: Text.Wrap
                    // No line at all while there is nothing to say (the
                    // profile is loading or could not be loaded).
                    visible: text.length > 0
                }
            }
            IconButton {
                id: copyButton
                objectName: "accessKeyCardCopy"
                visible: card.copyable
                anchors.verticalCenter: parent.verticalCenter
                iconAsset: "assets/icons/copy.svg"
                iconSize: 20
                accessibleName: L10n.tr.copyAction
                onClicked: card.copyRequested()
            }
        }
    }
}
