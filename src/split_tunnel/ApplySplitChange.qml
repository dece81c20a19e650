import QtQuick
import Norva
import Norva.Kit

// applySplitChange for views, the one restart prompt of the client: after a
// change of a setting the running tunnel depends on (split tunnelling, the
// DNS server, the network stack), asks whether to restart it (only while
// connected), reconnects on yes and shows a failed reconnect as an error
// toast. `view` is the view that made the change: nothing happens after the
// question once it is gone. `done` runs when all is finished. A view holds
// one:
//
//     ApplySplitChange { id: splitChange }
//     ... splitChange.apply(root)
//
// The question is the kit's "Settings changed" prompt in an app dialog; a
// layout with a prompt of its own sets `prompt` (a dialog that closes with
// true for yes) and `modal` (shown with NorvaDialogs.showModalDialog), as
// TvApplySplitChange does.
QtObject {
    id: helper

    property Component prompt: Component { SettingsChangedPrompt {} }
    property bool modal: false

    function apply(view, done) {
        const prompt = helper.prompt
        const modal = helper.modal
        SplitChange.apply(view, function (answer) {
            const answered = function (result) { answer.answer(result === true) }
            if (modal)
                NorvaDialogs.showModalDialog(prompt, {}, true, answered)
            else
                NorvaDialogs.showAppDialog(prompt, {}, true, answered)
        }, function (text) {
            NorvaDialogs.showErrorToast(text)
        }, done)
    }
}
