pragma ComponentBehavior: Bound
import QtQuick
import Norva
import Norva.Kit

// The body of the "Selected in list" dialog: the two modes, "Through VPN"
// first; the current one shows a ticked checkbox. A tap on a row closes the
// dialog and hands that row's mode (a SplitRouting.SplitMode value, the
// current one included) to `choose`; the dialog's close button gives no mode.
Item {
    id: root
    property int current: SplitRouting.SplitMode.bypassVpn
    property var choose: null

    readonly property var options: [
        { mode: SplitRouting.SplitMode.throughVpn, title: L10n.tr.throughVpn, detail: L10n.tr.everythingElseBypassesVpn },
        { mode: SplitRouting.SplitMode.bypassVpn, title: L10n.tr.bypassVpn, detail: L10n.tr.everythingElseThroughVpn }
    ]

    implicitWidth: 398
    width: parent ? parent.width : implicitWidth
    height: implicitHeight
    implicitHeight: column.implicitHeight

    // An option's content: its title over its detail, and the tick of the
    // current mode. Its implicit height is the texts'.
    component OptionContent: Item {
        id: content
        property string title
        property string detail
        property bool ticked: false
        implicitHeight: texts.implicitHeight
        Column {
            id: texts
            anchors.left: parent.left
            anchors.leftMargin: NorvaSpacing.xs
            anchors.right: tick.visible ? tick.left : parent.right
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            NorvaText {
                width: parent.width
                text: content.title
                textStyle: NorvaTypography.heading
                color: NorvaColors.textPrimary
                wrapMode: Text.Wrap
            }
            NorvaText {
                width: parent.width
                text: content.detail
                textStyle: NorvaTypography.body
                pixelSize: 13
                weight: Font.Medium
                color: NorvaColors.textSecondary
                wrapMode: Text.Wrap
            }
        }
        NorvaCheckbox {
            id: tick
            anchors.right: parent.right
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            visible: content.ticked
            value: true
            enabled: false
        }
    }

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: NorvaSpacing.xs
        anchors.rightMargin: NorvaSpacing.xs
        Repeater {
            model: root.options
            // A screen reader hears the current mode checked.
            delegate: ChoiceButton {
                id: row
                required property var modelData
                objectName: "modeOption" + modelData.mode
                width: column.width
                implicitHeight: Math.max(NorvaSpacing.fieldHeight, contentItem.implicitHeight + 2 * NorvaSpacing.sm)
                selected: modelData.mode === root.current
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.title
                onClicked: {
                    const chosen = modelData.mode
                    const choose = root.choose
                    NorvaDialogs.popRoute()
                    if (typeof choose === "function")
                        choose(chosen)
                }

                background: Rectangle {
                    radius: NorvaRadii.md
                    color: row.down ? NorvaColors.withAlpha(NorvaColors.textPrimary, 0.08) : NorvaColors.transparent
                    border.width: row.visualFocus ? NorvaSpacing.hairline : 0
                    border.color: NorvaColors.outlineFocused
                }
                contentItem: OptionContent {
                    title: row.modelData.title
                    detail: row.modelData.detail
                    ticked: row.selected
                }
            }
        }
    }
}
