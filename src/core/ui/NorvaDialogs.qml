pragma Singleton
import QtQuick

// The one way views open dialogs and toasts. A DialogHost and a ToastHost in
// the content area register themselves here; without them every call does
// nothing (a dialog then reports no result at once).
QtObject {
    id: dialogs

    property Item dialogHost: null
    property Item toastHost: null

    readonly property int errorToastMs: 4000
    readonly property int copiedToastMs: 2000
    readonly property int noticeToastMs: 4000
    readonly property int tvToastMs: 3000

    // Shows the object `component` makes (with `properties`) as a modal
    // dialog. `onResult(result)` runs when it closes; the result is undefined
    // when it was dismissed (barrier, Escape) or closed by popRoute(). A
    // dialog that is not `dismissible` ignores the barrier and Escape.
    function showAppDialog(component, properties, dismissible, onResult) {
        if (!dialogHost) {
            if (onResult)
                onResult(undefined)
            return null
        }
        return dialogHost.open(component, properties || {}, dismissible === undefined ? true : dismissible,
                               onResult || null)
    }

    // A titled sheet (DialogCard, closable) around what `component` makes.
    function showTitledDialog(title, component, properties, onResult) {
        if (!dialogHost) {
            if (onResult)
                onResult(undefined)
            return null
        }
        return dialogHost.openTitled(title, component, properties || {}, onResult || null)
    }

    // TV layout: `component` centred over a black barrier (0.65) that
    // closes it when tapped, like Back and Escape, unless `dismissible` is
    // false. `onResult(result)` as for showAppDialog.
    function showModalDialog(component, properties, dismissible, onResult) {
        if (!dialogHost) {
            if (onResult)
                onResult(undefined)
            return null
        }
        return dialogHost.open(component, properties || {}, dismissible === undefined ? true : dismissible,
                               onResult || null, "centre")
    }

    // TV layout: `component` at the right edge, vertically centred, sliding
    // in from the right (180 ms); the barrier, Back and Escape close it.
    function showSidePanel(component, properties, onResult) {
        if (!dialogHost) {
            if (onResult)
                onResult(undefined)
            return null
        }
        return dialogHost.open(component, properties || {}, true, onResult || null, "side")
    }

    // Close the top dialog with no result, with true, with false, with `result`.
    function popRoute() { if (dialogHost) dialogHost.closeTop(undefined) }
    function popWith(result) { if (dialogHost) dialogHost.closeTop(result) }
    // Close the dialog `dialog` (what a show function returned), wherever it
    // is in the stack; nothing when it is already closed.
    function closeDialog(dialog, result) { if (dialogHost && dialog) dialogHost.close(dialog, result) }
    function popWithTrue() { if (dialogHost) dialogHost.closeTop(true) }
    function popWithFalse() { if (dialogHost) dialogHost.closeTop(false) }

    // A failure text for 4 s; a toast already on screen goes first, so only
    // the newest failure shows.
    function showErrorToast(text) {
        if (toastHost)
            toastHost.show(text, errorToastMs, true)
    }

    // A notice, queued behind what is on screen.
    function showToast(text, durationMs) {
        if (toastHost)
            toastHost.show(text, durationMs === undefined ? noticeToastMs : durationMs, false)
    }

    // TV layout: `text` at the top centre for 3 s; a newer toast replaces it.
    function showTvToast(text) {
        if (toastHost)
            toastHost.showTv(text, tvToastMs)
    }
}
