pragma ComponentBehavior: Bound

import QtQuick
import Norva
import Norva.Kit

// One gateway of an open location: its name, its connection time when one
// was measured ("42ms", in the alert colour when the level is low), and the
// check mark when it is the chosen gateway (a screen reader hears it
// checked).
ChoiceButton {
    id: root
    property string name
    property bool hasPing: false
    property int ping: 0
    property bool low: false

    implicitWidth: 366
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    topPadding: NorvaSpacing.xs
    bottomPadding: NorvaSpacing.xs
    // The focus border stands clear of the name, in the card's margin.
    leftInset: -NorvaSpacing.xs
    rightInset: -NorvaSpacing.xs

    Accessible.name: hasPing ? name + ", " + ping + "ms" : name

    background: Rectangle {
        color: NorvaColors.transparent
        radius: NorvaRadii.xs
        border.width: root.visualFocus ? NorvaSpacing.hairline : 0
        border.color: NorvaColors.outlineFocused
    }

    contentItem: Content {}

    // The name, the time and the check mark.
    component Content: Item {
        implicitHeight: Math.max(NorvaSpacing.iconSize, nameText.implicitHeight)
        NorvaText {
            id: nameText
            objectName: "gatewayName"
            anchors.left: parent.left
            anchors.right: root.hasPing ? pingText.left : mark.left
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            textStyle: NorvaTypography.body
            color: NorvaColors.textPrimary
            elide: Text.ElideRight
        }
        NorvaText {
            id: pingText
            objectName: "gatewayPing"
            anchors.right: mark.left
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hasPing
            text: root.ping + "ms"
            textStyle: NorvaTypography.smallStrong
            color: root.low ? NorvaColors.alert : NorvaColors.signalGood
        }
        Item {
            id: mark
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: NorvaSpacing.iconSize
            height: NorvaSpacing.iconSize
            SvgIcon {
                objectName: "gatewayCheck"
                anchors.fill: parent
                visible: root.selected
                assetPath: "assets/icons/checkbox_on.svg"
                size: NorvaSpacing.iconSize
                color: NorvaColors.primary
            }
        }
    }
}
