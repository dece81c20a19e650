import QtQuick
import Norva

// The TV form of ApplySplitChange: after a change of a setting the running
// tunnel depends on, asks whether to restart it (only while connected) in a
// modal message panel ("Restart the tunnel?", "Cancel" or "Restart"),
// reconnects on "Restart" and shows a failed reconnect as an error toast.
// `view` is the view that made the change: nothing happens after the
// question once it is gone. `done` runs when all is finished.
//
//     ApplySplitChangeTv { id: splitChange }
//     ... splitChange.apply(root)
QtObject {
    readonly property Component prompt: Component {
        MessagePanel {
            objectName: "restartTunnelPanel"
            iconAsset: "assets/icons/refresh.svg"
            title: L10n.tr.restartTunnelQuestion
            message: L10n.tr.settingsApplyAfterReconnect
            secondaryLabel: L10n.tr.cancel
            secondaryAction: NorvaDialogs.popWithFalse
            primaryLabel: L10n.tr.restart
            primaryAction: NorvaDialogs.popWithTrue
        }
    }

    function apply(view, done) {
        SplitChange.apply(view, function (answer) {
            NorvaDialogs.showModalDialog(prompt, {}, true, function (result) { answer.answer(result === true) })
        }, function (text) {
            NorvaDialogs.showErrorToast(text)
        }, done)
    }
}
