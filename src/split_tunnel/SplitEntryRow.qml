import QtQuick
import Norva
import Norva.Kit

// One entry of the domains tab: the label and a trash button that emits
// `removeRequested()`. `removeKey` names the trash button (its objectName).
Item {
    id: root
    property string label
    property string removeKey: "splitEntryRemove"
    signal removeRequested()

    implicitWidth: 398
    implicitHeight: Math.max(labelText.implicitHeight, trash.implicitHeight) + 2 * NorvaSpacing.sm

    NorvaText {
        id: labelText
        anchors.left: parent.left
        anchors.right: trash.left
        anchors.rightMargin: NorvaSpacing.xs
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textStyle: NorvaTypography.body
        color: NorvaColors.textPrimary
        elide: Text.ElideRight
    }
    IconButton {
        id: trash
        objectName: root.removeKey
        anchors.right: parent.right
        // Room for the focus ring inside the list, which clips.
        anchors.rightMargin: NorvaSpacing.focusRingGap + NorvaSpacing.focusRingWidth
        anchors.verticalCenter: parent.verticalCenter
        iconAsset: "assets/icons/trash.svg"
        iconSize: 20
        color: NorvaColors.textSecondary
        accessibleName: L10n.tr.remove + " " + root.label
        onClicked: root.removeRequested()
    }
}
