import QtQuick
import Norva
import Norva.Kit

// One application: its icon (a light-grey square without one), the name over
// a second line (the package id), and either a checkbox showing `selected`
// (with `selectable`: a tap anywhere on the row emits
// `selectionRequested(!selected)`) or, with `removable`, a trash button that
// emits `removeRequested()`. A selectable row's focus border lies
// NorvaSpacing.xs outside it: its list leaves that margin. A selectable row
// is the one control a screen reader meets: a check box named after the
// app, checked while `selected`; the checkbox drawn in it is left out.
ChoiceButton {
    id: root
    property string name
    property string secondLine
    property var iconPng: null
    property bool selectable: false
    property bool removable: false
    signal selectionRequested(bool value)
    signal removeRequested()

    implicitWidth: 398
    implicitHeight: Math.max(32, contentItem.implicitHeight) + 2 * NorvaSpacing.xs
    focusPolicy: selectable ? Qt.StrongFocus : Qt.NoFocus
    checkable: selectable
    // A focusable row's border stands clear of its icon and checkbox, in the
    // list's margin.
    leftInset: selectable ? -NorvaSpacing.xs : 0
    rightInset: selectable ? -NorvaSpacing.xs : 0
    Accessible.role: selectable ? Accessible.CheckBox : Accessible.ListItem
    Accessible.name: name
    onClicked: if (selectable) root.selectionRequested(!root.selected)

    // The row's content: the icon, the texts and the checkbox or the trash
    // button. Its implicit height is the texts'.
    component RowContent: Item {
        id: content
        property var iconPng: null
        property string name
        property string secondLine
        property bool selected: false
        property bool selectable: false
        property bool removable: false
        signal removeRequested()
        implicitHeight: texts.implicitHeight

        AppIcon {
            id: icon
            objectName: "appRowIcon"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: NorvaRadii.xs
            png: content.iconPng ? content.iconPng : new ArrayBuffer(0)
        }
        Column {
            id: texts
            anchors.left: icon.right
            anchors.leftMargin: NorvaSpacing.sm
            anchors.right: trailing.left
            anchors.rightMargin: NorvaSpacing.xs
            anchors.verticalCenter: parent.verticalCenter
            NorvaText {
                width: parent.width
                text: content.name
                textStyle: NorvaTypography.body
                pixelSize: 15
                color: NorvaColors.textPrimary
                elide: Text.ElideRight
            }
            NorvaText {
                width: parent.width
                text: content.secondLine
                textStyle: NorvaTypography.caption
                color: NorvaColors.textSecondary
                elide: Text.ElideRight
            }
        }
        Item {
            id: trailing
            anchors.right: parent.right
            // Room for the trash button's focus ring inside the list, which clips.
            anchors.rightMargin: trash.visible ? NorvaSpacing.focusRingGap + NorvaSpacing.focusRingWidth : 0
            anchors.verticalCenter: parent.verticalCenter
            width: content.selectable ? check.width : (content.removable ? trash.width : 0)
            height: Math.max(check.height, trash.height)
            NorvaCheckbox {
                id: check
                objectName: "appRowCheckbox"
                anchors.centerIn: parent
                visible: content.selectable
                value: content.selected
                enabled: false
                // Drawn only: the row is the control.
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
            }
            IconButton {
                id: trash
                objectName: "appRowRemove"
                anchors.centerIn: parent
                visible: !content.selectable && content.removable
                iconAsset: "assets/icons/trash.svg"
                iconSize: 20
                color: NorvaColors.textSecondary
                accessibleName: L10n.tr.remove + " " + content.name
                onClicked: content.removeRequested()
            }
        }
    }

    background: Rectangle {
        radius: NorvaRadii.md
        color: root.down && root.selectable ? NorvaColors.withAlpha(NorvaColors.textPrimary, 0.08)
                                            : NorvaColors.transparent
        border.width: root.visualFocus ? NorvaSpacing.hairline : 0
        border.color: NorvaColors.outlineFocused
    }

    contentItem: RowContent {
        iconPng: root.iconPng
        name: root.name
        secondLine: root.secondLine
        selected: root.selected
        selectable: root.selectable
        removable: root.removable
        onRemoveRequested: root.removeRequested()
    }
}
