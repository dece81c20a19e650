import QtQuick
import Norva
import Norva.Kit

// Holds the home screen's content; after its first frame it runs the
// start-up update check and shows the update dialog when one is asked for
// (the TV layout's dialog when the client shows the TV layout).
Item {
    id: host
    objectName: "updateCheckHost"
    default property alias content: contentItem.data

    Item {
        id: contentItem
        anchors.fill: parent
    }

    function showUpdateDialog(model) {
        NorvaDialogs.showAppDialog(updateDialog, { model: model }, model.barrierDismissible,
                                   function() { model.dialogClosed() })
    }

    Component {
        id: updateDialog
        UpdateDialog {}
    }

    // The TV layout's offer: a modal message panel with "Update" (opens the
    // offer's link; the panel stays) and, unless forced, "Later". A forced
    // offer cannot be put aside: Back, Escape and the barrier do nothing.
    function showTvUpdateDialog(model) {
        return NorvaDialogs.showModalDialog(tvUpdatePanel, {
            iconAsset: "assets/icons/refresh.svg",
            title: L10n.tr.tvUpdateAvailable,
            message: L10n.tr.versionAvailableInStore(model.latestVersion),
            primaryLabel: L10n.tr.tvUpdate,
            primaryAction: function () { model.openUpdatePage() },
            secondaryLabel: model.forced ? "" : L10n.tr.tvLater,
            secondaryAction: model.forced ? null : NorvaDialogs.popRoute,
            primaryAutofocus: true
        }, !model.forced, null)
    }

    Component {
        id: tvUpdatePanel
        MessagePanel { objectName: "tvUpdateDialog" }
    }

    Connections {
        target: Updates
        function onDialogRequested(model) { host.showUpdateDialog(model) }
        function onTvDialogRequested(model) { host.showTvUpdateDialog(model) }
    }

    // After the first frame that shows this item (afterAnimating comes on
    // the GUI thread with every frame; the check waits one more turn).
    property bool checkStarted: false
    Connections {
        target: host.Window.window
        enabled: !host.checkStarted
        function onAfterAnimating() {
            host.checkStarted = true
            startCheck.start()
        }
    }
    Timer {
        id: startCheck
        interval: 0
        onTriggered: Updates.checkForUpdateOnStart(host.visible && host.Window.window !== null
                                                   && host.Window.window.visible)
    }
}
