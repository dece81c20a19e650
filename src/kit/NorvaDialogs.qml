pragma Singleton
import QtQuick

// The one way views open dialogs and toasts. A DialogHost and a ToastHost in
// the content area register themselves here. The window makes its hosts only
// after its first frames, so what is asked before a host exists waits here,
// in order, and is shown as soon as the host registers (popRoute() and the
// like take back the newest waiting dialog, with its result as they give it).
QtObject {
    id: dialogs

    // A DialogHost and a ToastHost, held untyped: every singleton of the
    // module is made with the window, and naming the hosts' types here
    // would load them, and the templates module, with its first frames.
    property var dialogHost: null
    property var toastHost: null
    // A bar at the bottom of the content that toasts keep above while it is
    // visible (the shell's navigation bar); null (also once it is gone): none.
    property Item toastFloor: null

    // Requests waiting for a host: dialogs as { titled, title, component,
    // properties, dismissible, onResult, placement }; toasts as { text,
    // duration, error, tv }.
    property var pendingDialogs: []
    property var pendingToasts: []

    onDialogHostChanged: {
        if (!dialogHost)
            return
        const waiting = pendingDialogs
        pendingDialogs = []
        for (let i = 0; i < waiting.length; ++i) {
            const request = waiting[i]
            if (request.titled)
                dialogHost.openTitled(request.title, request.component, request.properties, request.onResult)
            else
                dialogHost.open(request.component, request.properties, request.dismissible, request.onResult,
                                request.placement)
        }
    }
    onToastHostChanged: {
        if (!toastHost)
            return
        const waiting = pendingToasts
        pendingToasts = []
        for (let i = 0; i < waiting.length; ++i) {
            if (waiting[i].tv)
                toastHost.showTv(waiting[i].text, waiting[i].duration)
            else
                toastHost.show(waiting[i].text, waiting[i].duration, waiting[i].error)
        }
    }

    function waitForDialogHost(request) {
        pendingDialogs = pendingDialogs.concat([request])
        return null
    }

    function closeWaiting(result) {
        if (pendingDialogs.length === 0)
            return
        const request = pendingDialogs[pendingDialogs.length - 1]
        pendingDialogs = pendingDialogs.slice(0, pendingDialogs.length - 1)
        if (request.onResult)
            request.onResult(result)
    }

    readonly property int errorToastMs: 4000
    readonly property int copiedToastMs: 2000
    readonly property int noticeToastMs: 4000
    readonly property int tvToastMs: 3000

    // Shows the object `component` makes (with `properties`) as a modal
    // dialog. `onResult(result)` runs when it closes; the result is undefined
    // when it was dismissed (barrier, Escape) or closed by popRoute(). A
    // dialog that is not `dismissible` ignores the barrier and Escape.
    // Returns the dialog's popup, or null while it waits for the host.
    function showAppDialog(component, properties, dismissible, onResult) {
        if (!dialogHost)
            return waitForDialogHost({
                titled: false, component: component, properties: properties || {},
                dismissible: dismissible === undefined ? true : dismissible, onResult: onResult || null,
                placement: undefined
            })
        return dialogHost.open(component, properties || {}, dismissible === undefined ? true : dismissible,
                               onResult || null)
    }

    // A titled sheet (DialogCard, closable) around what `component` makes.
    function showTitledDialog(title, component, properties, onResult) {
        if (!dialogHost)
            return waitForDialogHost({
                titled: true, title: title, component: component, properties: properties || {},
                dismissible: true, onResult: onResult || null
            })
        return dialogHost.openTitled(title, component, properties || {}, onResult || null)
    }

    // TV layout: `component` centred over a black barrier (0.65) that
    // closes it when tapped, like Back and Escape, unless `dismissible` is
    // false. `onResult(result)` as for showAppDialog.
    function showModalDialog(component, properties, dismissible, onResult) {
        const modal = dismissible === undefined ? true : dismissible
        if (!dialogHost)
            return waitForDialogHost({
                titled: false, component: component, properties: properties || {},
                dismissible: modal, onResult: onResult || null, placement: "centre"
            })
        return dialogHost.open(component, properties || {}, modal, onResult || null, "centre")
    }

    // TV layout: `component` at the right edge, vertically centred, sliding
    // in from the right (180 ms); the barrier, Back and Escape close it.
    function showSidePanel(component, properties, onResult) {
        if (!dialogHost)
            return waitForDialogHost({
                titled: false, component: component, properties: properties || {},
                dismissible: true, onResult: onResult || null, placement: "side"
            })
        return dialogHost.open(component, properties || {}, true, onResult || null, "side")
    }

    // Close the top dialog with no result, with true, with false, with
    // `result`; while the host is not there yet, the newest waiting dialog.
    function popRoute() { popWith(undefined) }
    function popWithTrue() { popWith(true) }
    function popWithFalse() { popWith(false) }
    function popWith(result) {
        if (dialogHost)
            dialogHost.closeTop(result)
        else
            closeWaiting(result)
    }
    // Close the dialog `dialog` (what a show function returned), wherever it
    // is in the stack; nothing when it is already closed.
    function closeDialog(dialog, result) { if (dialogHost && dialog) dialogHost.close(dialog, result) }

    // A failure text for 4 s; a toast already on screen goes first, so only
    // the newest failure shows.
    function showErrorToast(text) {
        if (toastHost)
            toastHost.show(text, errorToastMs, true)
        else
            pendingToasts = pendingToasts.concat([{ text: text, duration: errorToastMs, error: true }])
    }

    // A notice, queued behind what is on screen.
    function showToast(text, durationMs) {
        const duration = durationMs === undefined ? noticeToastMs : durationMs
        if (toastHost)
            toastHost.show(text, duration, false)
        else
            pendingToasts = pendingToasts.concat([{ text: text, duration: duration, error: false }])
    }

    // TV layout: `text` at the top centre for 3 s; a newer toast replaces it.
    function showTvToast(text) {
        if (toastHost)
            toastHost.showTv(text, tvToastMs)
        else
            pendingToasts = pendingToasts.concat([{ text: text, duration: tvToastMs, error: false, tv: true }])
    }
}
