import QtQuick
import Norva

// The TV layout's confirmation and error card, shown with
// NorvaDialogs.showModalDialog: an optional icon tile, the title, an
// optional message and up to two buttons (secondary, then primary). A button
// shows only when both its label and its action are given; the primary one
// takes the focus at start when `primaryAutofocus`, else the secondary one.
// Left and Right move between the buttons.
TvPanel {
    id: panel
    objectName: "messagePanel"

    property string iconAsset
    property string title
    property string message
    property string secondaryLabel
    property var secondaryAction: null
    property string primaryLabel
    property var primaryAction: null
    property bool primaryAutofocus: false

    readonly property bool hasSecondary: secondaryLabel.length > 0 && typeof secondaryAction === "function"
    readonly property bool hasPrimary: primaryLabel.length > 0 && typeof primaryAction === "function"

    implicitWidth: 440
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    Rectangle {
        objectName: "messagePanelIcon"
        visible: panel.iconAsset.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: 72
        height: 72
        radius: NorvaRadii.md
        color: NorvaColors.primary
        SvgIcon {
            anchors.centerIn: parent
            assetPath: panel.iconAsset
            size: 40
            color: NorvaColors.textPrimary
        }
    }
    Item { width: 1; height: NorvaSpacing.md; visible: panel.iconAsset.length > 0 }
    NorvaText {
        objectName: "messagePanelTitle"
        heading: true
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: panel.title
        textStyle: NorvaTypography.headline
        color: NorvaColors.textPrimary
    }
    Item { width: 1; height: NorvaSpacing.xs; visible: panel.message.length > 0 }
    NorvaText {
        objectName: "messagePanelMessage"
        heard: true
        visible: panel.message.length > 0
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: panel.message
        textStyle: NorvaTypography.caption
        color: NorvaColors.textSecondary
    }
    Item { width: 1; height: NorvaSpacing.lg; visible: panel.hasSecondary || panel.hasPrimary }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: NorvaSpacing.sm
        visible: panel.hasSecondary || panel.hasPrimary
        TvButton {
            objectName: "messagePanelSecondary"
            visible: panel.hasSecondary
            enabled: panel.hasSecondary
            type: TvButton.Secondary
            label: panel.secondaryLabel
            autofocus: !panel.primaryAutofocus
            onPressed: panel.secondaryAction.call(panel)
        }
        TvButton {
            objectName: "messagePanelPrimary"
            visible: panel.hasPrimary
            enabled: panel.hasPrimary
            type: TvButton.Primary
            label: panel.primaryLabel
            autofocus: panel.primaryAutofocus
            onPressed: panel.primaryAction.call(panel)
        }
    }
}
