import QtQuick
import Norva

// A focusable row of the TV layout's lists: the title, an optional value
// and a trailing part (a chevron, nothing, a switch that shows
// `switchValue`, or a delete icon), with an optional subtitle below.
FocusPressable {
    id: root

    enum TvListRowTrailing { Chevron, Empty, SwitchControl, Delete }

    property string title
    property string subtitle
    property string value
    property int trailing: TvListRow.Chevron
    property bool switchValue: false

    readonly property color titleColour: focused ? NorvaColors.background : NorvaColors.textPrimary
    readonly property color detailColour: focused ? NorvaColors.background : NorvaColors.textSecondary

    accessibleName: value.length > 0 ? title + ", " + value : title
    accessibleRole: trailing === TvListRow.SwitchControl ? Accessible.CheckBox : Accessible.Button
    Accessible.checkable: trailing === TvListRow.SwitchControl
    Accessible.checked: trailing === TvListRow.SwitchControl && switchValue
    Accessible.description: subtitle
    implicitWidth: 400
    // The highlighted row holds the title, value and trailing part; the
    // subtitle sits under it, outside the highlight, so it reads on the page
    // background whether or not the row has the focus.
    implicitHeight: rowBox.height + (subtitleText.visible ? 4 + subtitleText.implicitHeight : 0)

    Rectangle {
        id: rowBox
        width: parent.width
        height: rowContent.implicitHeight + 2 * 10
        radius: NorvaRadii.sm
        color: root.focused ? NorvaColors.primaryLight : NorvaColors.transparent
        Behavior on color { ColorAnimation { duration: NorvaSpacing.colour } }

        Item {
            id: rowContent
            x: NorvaSpacing.sm
            y: 10
            width: parent.width - 2 * NorvaSpacing.sm
            implicitHeight: contentRow.implicitHeight
            Row {
                id: contentRow
                width: parent.width
                spacing: 0
                NorvaText {
                    id: titleText
                    objectName: "tvListRowTitle"
                    width: parent.width - (valueText.visible ? valueText.implicitWidth + NorvaSpacing.xs : 0)
                           - trailingBox.width
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: root.title
                    textStyle: NorvaTypography.body
                    color: root.titleColour
                }
                NorvaText {
                    id: valueText
                    objectName: "tvListRowValue"
                    visible: root.value.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.value
                    textStyle: NorvaTypography.body
                    color: root.detailColour
                }
                Item { width: valueText.visible ? NorvaSpacing.xs : 0; height: 1 }
                Item {
                    id: trailingBox
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.trailing === TvListRow.Empty ? 0
                         : root.trailing === TvListRow.SwitchControl ? toggle.implicitWidth : 16
                    height: root.trailing === TvListRow.SwitchControl ? toggle.implicitHeight : 16
                    SvgIcon {
                        objectName: "tvListRowIcon"
                        anchors.centerIn: parent
                        visible: root.trailing === TvListRow.Chevron || root.trailing === TvListRow.Delete
                        assetPath: root.trailing === TvListRow.Delete ? "assets/icons/trash.svg" : "assets/icons/chevron_right.svg"
                        size: 16
                        color: root.detailColour
                    }
                    NorvaSwitch {
                        id: toggle
                        objectName: "tvListRowSwitch"
                        anchors.centerIn: parent
                        visible: root.trailing === TvListRow.SwitchControl
                        enabled: false
                        value: root.switchValue
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    NorvaText {
        id: subtitleText
        objectName: "tvListRowSubtitle"
        visible: root.subtitle.length > 0
        y: rowBox.height + 4
        x: 2 * NorvaSpacing.sm
        width: parent.width - 3 * NorvaSpacing.sm
        wrapMode: Text.Wrap
        text: root.subtitle
        textStyle: NorvaTypography.caption
        color: NorvaColors.textSecondary
    }
}
