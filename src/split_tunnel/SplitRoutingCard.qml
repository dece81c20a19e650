import QtQuick
import QtQuick.Templates as T
import Norva
import Norva.Kit

// The card at the top of the split-tunnel screen: the title and subtitle with
// the on/off switch and, only while split tunnelling is on, the mode row
// (its label over the mode, and a chevron). `switchToggled(on)` carries the
// switch's new value; `modeTapped()` a tap on the mode row.
Rectangle {
    id: root
    property string title
    property string subtitle
    property bool splitEnabled: false
    property string modeLabel
    property string modeValue
    signal switchToggled(bool on)
    signal modeTapped()

    implicitWidth: 398
    implicitHeight: column.implicitHeight + 2 * NorvaSpacing.md
    color: NorvaColors.surface
    radius: NorvaRadii.lg
    border.width: NorvaSpacing.hairline
    border.color: NorvaColors.outline

    // The mode row's content: the label over the mode, and a chevron. Its
    // implicit height is the texts'.
    component ModeRowContent: Item {
        id: content
        property string label
        property string value
        implicitHeight: modeTexts.implicitHeight
        Column {
            id: modeTexts
            anchors.left: parent.left
            anchors.right: chevron.left
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            NorvaText {
                width: parent.width
                text: content.label
                textStyle: NorvaTypography.smallStrong
                color: NorvaColors.textSecondary
                elide: Text.ElideRight
            }
            NorvaText {
                objectName: "splitModeValue"
                width: parent.width
                text: content.value
                textStyle: NorvaTypography.body
                color: NorvaColors.textPrimary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        SvgIcon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            assetPath: "assets/icons/chevron_right.svg"
            size: 20
            color: NorvaColors.textSecondary
        }
    }

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: NorvaSpacing.md

        Item {
            width: parent.width
            height: Math.max(texts.implicitHeight, splitSwitch.implicitHeight)
            Column {
                id: texts
                anchors.left: parent.left
                anchors.right: splitSwitch.left
                anchors.rightMargin: NorvaSpacing.sm
                anchors.verticalCenter: parent.verticalCenter
                NorvaText {
                    objectName: "routingCardTitle"
                    width: parent.width
                    text: root.title
                    textStyle: NorvaTypography.heading
                    color: NorvaColors.textPrimary
                    wrapMode: Text.Wrap
                }
                NorvaText {
                    objectName: "routingCardSubtitle"
                    heard: true
                    width: parent.width
                    text: root.subtitle
                    textStyle: NorvaTypography.bodySecondary
                    color: NorvaColors.textSecondary
                    wrapMode: Text.Wrap
                }
            }
            NorvaSwitch {
                id: splitSwitch
                objectName: "splitSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                value: root.splitEnabled
                Accessible.name: root.title
                onToggled: function (checked) { root.switchToggled(checked) }
            }
        }

        Item { width: 1; height: NorvaSpacing.md; visible: root.splitEnabled }

        T.AbstractButton {
            id: modeRow
            objectName: "splitModeRow"
            visible: root.splitEnabled
            width: parent.width
            implicitHeight: Math.max(NorvaSpacing.fieldHeight, contentItem.implicitHeight + 2 * NorvaSpacing.xs)
            focusPolicy: Qt.StrongFocus
            // The focus border stands clear of the texts, in the card's margin.
            leftInset: -NorvaSpacing.xs
            rightInset: -NorvaSpacing.xs
            Accessible.role: Accessible.Button
            Accessible.ignored: !visible
            Accessible.name: L10n.tr.labelValue(root.modeLabel, root.modeValue)
            onClicked: root.modeTapped()

            background: Rectangle {
                radius: NorvaRadii.md
                color: modeRow.down ? NorvaColors.withAlpha(NorvaColors.textPrimary, 0.08) : NorvaColors.transparent
                border.width: modeRow.visualFocus ? NorvaSpacing.hairline : 0
                border.color: NorvaColors.outlineFocused
            }
            contentItem: ModeRowContent {
                label: root.modeLabel
                value: root.modeValue
            }
        }
    }
}
