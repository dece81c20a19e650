pragma Singleton
import QtQuick
import Norva

// The support dialog, opened by the settings, sign-in, retry and
// backend-unreachable screens: Support.showSupportDialog("settings").
// `source` ("settings", "auth"; empty or undefined for none) is passed on as
// the Telegram start value.
QtObject {
    // Made on first use: a singleton of the module that named the module's
    // view types directly would depend on them in a cycle.
    property Component contacts: null

    // The source tag of the last request (undefined when it had none), and
    // the request itself, for whoever follows where help was asked for.
    property var lastSource
    signal supportDialogRequested(var source)

    function showSupportDialog(source) {
        lastSource = source
        supportDialogRequested(source)
        if (!contacts)
            contacts = Qt.createComponent(Qt.resolvedUrl("SupportContacts.qml"))
        return NorvaDialogs.showTitledDialog(L10n.tr.support, contacts,
                                             { source: source === undefined || source === null ? "" : source },
                                             null)
    }
}
