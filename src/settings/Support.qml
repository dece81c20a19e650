pragma Singleton
import QtQuick
import Norva
import Norva.Kit

// The support dialog, opened by the settings, sign-in, retry and
// backend-unreachable screens: Support.showSupportDialog("settings").
// `source` ("settings", "auth"; empty or undefined for none) is passed on as
// the Telegram start value.
QtObject {
    readonly property Component contacts: Component {
        SupportContacts {}
    }

    // The source tag of the last request (undefined when it had none), and
    // the request itself, for whoever follows where help was asked for.
    property var lastSource
    signal supportDialogRequested(var source)

    function showSupportDialog(source) {
        lastSource = source
        supportDialogRequested(source)
        return NorvaDialogs.showTitledDialog(L10n.tr.support, contacts,
                                             { source: source === undefined || source === null ? "" : source },
                                             null)
    }
}
