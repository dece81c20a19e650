pragma Singleton
import QtQuick
import Norva

// The support dialog's entry point: Support.showSupportDialog(source), where
// `source` tags the screen it was opened from ("auth" on the sign-in
// screens; none elsewhere). For now the dialog is an empty titled sheet.
QtObject {
    id: support

    // The source tag of the last request (undefined when it had none).
    property var lastSource
    signal supportDialogRequested(var source)

    function showSupportDialog(source) {
        lastSource = source
        supportDialogRequested(source)
        return NorvaDialogs.showTitledDialog(L10n.tr.support, body, {})
    }

    property Component body: Component {
        Item {
            objectName: "supportDialogBody"
            implicitHeight: 160
        }
    }
}
