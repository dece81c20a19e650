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

    function showSupportDialog(source) {
        if (!contacts)
            contacts = Qt.createComponent(Qt.resolvedUrl("SupportContacts.qml"))
        return NorvaDialogs.showTitledDialog(L10n.tr.support, contacts,
                                             { source: source === undefined || source === null ? "" : source },
                                             null)
    }
}
