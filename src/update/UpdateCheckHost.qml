import QtQuick
import Norva

// Holds the home screen's content; after its first frame it runs the
// start-up update check and shows the update dialog when one is asked for.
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

    Connections {
        target: Updates
        function onDialogRequested(model) { host.showUpdateDialog(model) }
    }

    // After the first frame that shows this item (afterAnimating comes on
    // the GUI thread with every frame; the check waits one more turn).
    property bool checkStarted: false
    Connections {
        target: host.Window.window
        enabled: !host.checkStarted
        function onAfterAnimating() {
            host.checkStarted = true
            Qt.callLater(function() {
                Updates.checkForUpdateOnStart(host.visible && host.Window.window !== null
                                              && host.Window.window.visible)
            })
        }
    }
}
