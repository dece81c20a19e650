import QtQuick
import Norva
import Norva.Kit

// The update offer on the desktop: prompt, downloading, error and launching
// stages over an UpdateDialogModel. Escape closes it only where the model
// allows (not forced, prompt or error).
IconDialog {
    id: root
    objectName: "updateDialog"
    property UpdateDialogModel model: null
    readonly property int stage: model ? model.stage : UpdateStages.UpdateStage.prompt

    focus: true
    width: parent ? parent.width : 430
    iconAsset: "assets/icons/refresh.svg"
    title: model && model.forced ? L10n.tr.updateRequired : L10n.tr.updateAvailable
    primaryLabel: !model || !model.hasPrimary ? ""
                  : stage === UpdateStages.UpdateStage.error ? L10n.tr.retryAction
                  : L10n.tr.updateAction(model.latestVersion)
    primaryAction: function() { root.model.primary() }
    tertiaryLabel: !model || !model.hasTertiary ? ""
                   : stage === UpdateStages.UpdateStage.error ? L10n.tr.downloadManually : L10n.tr.later
    tertiaryAction: function() { root.model.tertiary() }
    closeAction: model && model.hasClose ? function() { root.model.closeControl() } : null

    Keys.onEscapePressed: (event) => { event.accepted = true; if (root.model) root.model.back() }

    Connections {
        target: root.model
        function onCloseRequested() { NorvaDialogs.popRoute() }
    }

    Column {
        width: parent.width

        // Prompt.
        Column {
            width: parent.width
            visible: root.stage === UpdateStages.UpdateStage.prompt
            NorvaText {
                objectName: "updateCurrentVersion"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: NorvaColors.textSecondary
                text: L10n.tr.currentVersion(root.model ? root.model.currentVersion : "")
            }
            NorvaText {
                objectName: "updateNewVersion"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: NorvaColors.textSecondary
                text: L10n.tr.newVersion(root.model ? root.model.latestVersion : "")
            }
            Item { width: 1; height: 8 }
            NorvaText {
                objectName: "updateMessage"
                heard: true
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: NorvaColors.textSecondary
                text: root.model && root.model.forced ? L10n.tr.versionNotSupported : L10n.tr.newVersionOut
            }
        }

        // Downloading.
        Column {
            width: parent.width
            visible: root.stage === UpdateStages.UpdateStage.downloading
            Spinner {
                objectName: "updateSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                size: 24
                strokeWidth: 4
                running: parent.visible
            }
            Item { width: 1; height: 12 }
            NorvaText {
                objectName: "updateDownloading"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: NorvaColors.textSecondary
                text: L10n.tr.downloadingUpdate
            }
            NorvaText {
                objectName: "updatePercent"
                width: parent.width
                visible: root.model !== null && root.model.progressKnown
                horizontalAlignment: Text.AlignHCenter
                color: NorvaColors.textPrimary
                text: root.model ? root.model.percentText : ""
            }
        }

        NorvaText {
            objectName: "updateError"
            width: parent.width
            visible: root.stage === UpdateStages.UpdateStage.error
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: NorvaColors.textSecondary
            text: L10n.tr.updateInstallFailed
        }

        NorvaText {
            objectName: "updateLaunching"
            width: parent.width
            visible: root.stage === UpdateStages.UpdateStage.launching
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: NorvaColors.textSecondary
            text: L10n.tr.startingInstaller
        }
    }
}
