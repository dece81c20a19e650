pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Norva
import Norva.Kit

// A location with its gateways. The header shows the flag, the name over
// the subtitle, the signal bars and a chevron; a tap on the header emits
// `tapped`, a tap on the bars and chevron (which take it first) emits
// `toggled`. When `expanded` the gateway rows open below a 16 px gap; the
// opening, the closing and the chevron's half turn take 200 ms.
//
// `gateways` holds {name, hasPing, ping, low, selected} per gateway.
Rectangle {
    id: root
    property string name
    property string subtitle
    property string flagUrl
    property bool hasLevel: true
    property int level: SignalLevelIcon.High
    property bool expanded: false
    property bool selected: false
    property var gateways: []

    signal tapped()
    signal toggled()
    signal gatewayTapped(string name)

    readonly property int motionMs: NorvaSpacing.motion(200)
    readonly property bool open: expanded && gateways.length > 0
    property real reveal: open ? 1 : 0
    Behavior on reveal {
        NumberAnimation { duration: root.motionMs; easing.type: Easing.Bezier; easing.bezierCurve: NorvaSpacing.easeInOut }
    }

    implicitWidth: 398
    implicitHeight: header.height + body.height
    radius: NorvaRadii.xs
    color: selected ? NorvaColors.selectedSurface : NorvaColors.surface
    border.width: selected ? NorvaSpacing.hairline : 0
    border.color: NorvaColors.primary
    clip: true

    ChoiceButton {
        id: header
        objectName: "locationGroupHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.max(44, implicitContentHeight + 2 * NorvaSpacing.xs)
        selected: root.selected
        Accessible.name: root.name + ", " + root.subtitle
        onClicked: root.tapped()

        background: Rectangle {
            color: NorvaColors.transparent
            radius: NorvaRadii.xs
            border.width: header.visualFocus ? NorvaSpacing.hairline : 0
            border.color: NorvaColors.outlineFocused
        }
        contentItem: HeaderContent {}
    }

    // Above the header, so that it takes the tap first. Its focus border
    // stands clear of the card's edges. A screen reader hears it named
    // after the location, expanded or collapsed (`accessibleExpanded`,
    // core/expander_accessible.h).
    T.AbstractButton {
        id: toggle
        objectName: "locationGroupToggle"
        readonly property bool accessibleExpanded: root.expanded
        anchors.right: parent.right
        anchors.rightMargin: NorvaSpacing.xs
        y: (header.height - height) / 2
        width: implicitContentWidth + 2 * NorvaSpacing.xxs
        height: header.height - 2 * NorvaSpacing.xxs
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.ignored: !visible
        Accessible.name: L10n.tr.serversIn(root.name)
        Keys.onReturnPressed: root.toggled()
        Keys.onEnterPressed: root.toggled()
        onClicked: root.toggled()

        background: Rectangle {
            color: NorvaColors.transparent
            radius: NorvaRadii.xs
            border.width: toggle.visualFocus ? NorvaSpacing.hairline : 0
            border.color: NorvaColors.outlineFocused
        }
        contentItem: ToggleContent {}
    }

    Item {
        id: body
        objectName: "locationGroupBody"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: (NorvaSpacing.md + list.implicitHeight) * root.reveal
        visible: root.reveal > 0
        clip: true

        Column {
            id: list
            y: NorvaSpacing.md
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: NorvaSpacing.md
            anchors.rightMargin: NorvaSpacing.md
            bottomPadding: NorvaSpacing.xs
            Repeater {
                model: root.open || root.reveal > 0 ? root.gateways.length : 0
                Column {
                    id: entry
                    required property int index
                    readonly property var gateway: root.gateways[index] || ({})
                    width: list.width
                    Rectangle {
                        objectName: "gatewayDivider"
                        visible: entry.index > 0
                        width: parent.width
                        height: NorvaSpacing.hairline
                        color: NorvaColors.outline
                    }
                    GatewayRow {
                        objectName: "gatewayRow" + entry.index
                        width: parent.width
                        name: entry.gateway.name || ""
                        hasPing: entry.gateway.hasPing || false
                        ping: entry.gateway.ping || 0
                        low: entry.gateway.low || false
                        selected: entry.gateway.selected || false
                        enabled: root.open
                        onClicked: root.gatewayTapped(name)
                    }
                }
            }
        }
    }

    // The header's flag and texts.
    component HeaderContent: Item {
        implicitHeight: texts.implicitHeight
        CountryFlag {
            id: flag
            anchors.left: parent.left
            anchors.leftMargin: NorvaSpacing.sm
            anchors.verticalCenter: parent.verticalCenter
            imageUrl: root.flagUrl
        }
        Column {
            id: texts
            anchors.left: flag.right
            anchors.right: parent.right
            anchors.leftMargin: NorvaSpacing.sm
            anchors.rightMargin: toggle.width + NorvaSpacing.sm
            anchors.verticalCenter: parent.verticalCenter
            NorvaText {
                objectName: "locationGroupName"
                width: parent.width
                text: root.name
                textStyle: NorvaTypography.body
                color: NorvaColors.textPrimary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            NorvaText {
                objectName: "locationGroupSubtitle"
                width: parent.width
                text: root.subtitle
                textStyle: NorvaTypography.caption
                color: NorvaColors.textSecondary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    // The toggle's signal bars and chevron.
    component ToggleContent: Item {
        implicitWidth: toggleRow.implicitWidth
        Row {
            id: toggleRow
            anchors.centerIn: parent
            spacing: NorvaSpacing.xxs
            SignalLevelIcon {
                objectName: "locationGroupSignal"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.hasLevel
                level: root.level
                size: 24
            }
            SvgIcon {
                objectName: "locationGroupChevron"
                anchors.verticalCenter: parent.verticalCenter
                assetPath: "assets/icons/pointer_down.svg"
                size: 20
                color: NorvaColors.textSecondary
                rotation: root.expanded ? 180 : 0
                Behavior on rotation {
                    NumberAnimation { duration: root.motionMs; easing.type: Easing.Bezier; easing.bezierCurve: NorvaSpacing.easeInOut }
                }
            }
        }
    }
}
