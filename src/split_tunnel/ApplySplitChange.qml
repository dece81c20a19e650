import QtQuick
import Norva

// applySplitChange for views: after a change of a setting the running tunnel
// depends on, asks whether to restart it (only while connected) with the
// kit's "Settings changed" prompt, reconnects on "Restart now" and shows a
// failed reconnect as an error toast. `view` is the view that made the
// change: nothing happens after the question once it is gone. `done` runs
// when all is finished. A view holds one:
//
//     ApplySplitChange { id: splitChange }
//     ... splitChange.apply(root)
QtObject {
    readonly property Component prompt: Component { SettingsChangedPrompt {} }

    function apply(view, done) {
        SplitChange.apply(view, function (answer) {
            NorvaDialogs.showAppDialog(prompt, {}, true, function (result) { answer.answer(result === true) })
        }, function (text) {
            NorvaDialogs.showErrorToast(text)
        }, done)
    }
}
