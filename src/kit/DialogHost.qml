pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// Shows modal dialogs over the content area; the caption strip stays usable
// above them (DesktopCaptionBar lifts it while `count` > 0). Dialogs stack;
// the newest is on top and has the keyboard.
//
// Each dialog is a modal popup. When it opens the focus moves into it (a
// screen reader hears the dialog and its title); Tab and Shift+Tab stay
// inside it; Escape and a tap on the barrier close it only when it is
// dismissible; when it closes the focus goes back to the item that had it
// before, with the same reason (so the focus ring comes back after a
// keyboard dialog, not after a click).
Item {
    id: host
    objectName: "dialogHost"

    readonly property int count: layers.length
    readonly property var topLayer: layers.length > 0 ? layers[layers.length - 1] : null
    property var layers: []
    // The dialog whose result is being reported.
    property var finishing: null

    function contains(ancestor, item) {
        for (let at = item; at; at = at.parent)
            if (at === ancestor)
                return true
        return false
    }

    Component.onCompleted: NorvaDialogs.dialogHost = host
    Component.onDestruction: if (NorvaDialogs.dialogHost === host) NorvaDialogs.dialogHost = null

    // The reason `item` last took the focus for, where it keeps one (controls
    // and text fields do).
    function focusReasonOf(item) {
        return item && item.focusReason !== undefined ? item.focusReason : Qt.OtherFocusReason
    }

    // `placement`: "sheet" (the desktop's rising sheet, the default),
    // "centre" (a TV modal dialog) or "side" (a TV side panel at the right).
    function open(component, properties, dismissible, onResult, placement) {
        const window = host.Window.window
        let previous = window ? window.activeFocusItem : null
        let reason = focusReasonOf(previous)
        // Opened from the result of a dialog that is closing while the keys
        // are still inside it: the focus goes back where that one would
        // have put it.
        if (finishing && previous && contains(finishing.contentItem, previous)) {
            previous = finishing.returnFocus
            reason = finishing.returnReason
        }
        const layer = layerComponent.createObject(host, {
            placement: placement || "sheet",
            dismissible: dismissible,
            onResult: onResult,
            returnFocus: previous,
            returnReason: reason
        })
        const content = component.createObject(layer.slot, properties)
        if (!content) {
            console.warn("dialog could not be created:", component.errorString())
            layer.destroy()
            if (onResult)
                onResult(undefined)
            return null
        }
        layer.content = content
        layers = layers.concat([layer])
        layer.show()
        return layer
    }

    // A DialogCard titled `title` (closable, dismissible) around what
    // `component` makes.
    function openTitled(title, component, properties, onResult) {
        const layer = open(dialogCardComponent, { title: title, closable: true }, true, onResult)
        if (layer && layer.content)
            component.createObject(layer.content.body, properties)
        return layer
    }

    // A dialog's title, when what it shows has one.
    function titleOf(content) {
        return content && typeof content.title === "string" ? content.title : ""
    }

    Component {
        id: dialogCardComponent
        DialogCard {}
    }

    function closeTop(result) {
        if (layers.length > 0)
            close(layers[layers.length - 1], result)
    }

    function close(layer, result) {
        const index = layers.indexOf(layer)
        if (index < 0)
            return
        const wasTop = index === layers.length - 1
        const rest = layers.slice()
        rest.splice(index, 1)
        layers = rest
        const below = topLayer
        finishing = layer
        try {
            layer.finish(result)
        } finally {
            finishing = null
        }
        // Unless the result opened another dialog, the focus goes back.
        if (wasTop && topLayer === below) {
            layer.belowOnClose = below
            layer.returnOnClose = true
            layer.restoreFocus()
        }
    }

    Component {
        id: layerComponent
        T.Popup {
            id: layer
            objectName: "dialogPopup"
            parent: host
            x: 0
            y: 0
            width: host.width
            height: host.height
            padding: 0
            modal: true
            dim: false
            focus: true
            closePolicy: dismissible ? T.Popup.CloseOnEscape : T.Popup.NoAutoClose
            background: null

            property string placement: "sheet"
            readonly property bool sheet: placement === "sheet"
            property bool dismissible: true
            property var onResult: null
            property Item content: null
            property bool closing: false
            property bool hiding: false
            property Item returnFocus: null
            property int returnReason: Qt.OtherFocusReason
            property bool returnOnClose: false
            property var belowOnClose: null
            readonly property Item slot: slotItem
            readonly property string title: host.titleOf(content)

            // A popup opens only inside a window: a dialog asked for before
            // the host is in one opens as soon as it is.
            readonly property var hostWindow: host.Window.window
            property bool pendingOpen: false
            function show() {
                if (hostWindow)
                    open()
                else
                    pendingOpen = true
            }
            onHostWindowChanged: {
                if (pendingOpen && hostWindow && !closing) {
                    pendingOpen = false
                    openLater.start()
                }
            }
            // Opens on a later turn of the event loop.
            Timer {
                id: openLater
                interval: 0
                onTriggered: layer.open()
            }

            function dismiss() {
                if (dismissible && !closing)
                    host.close(layer, undefined)
            }

            // Reports the result at once, then fades out.
            function finish(result) {
                closing = true
                const callback = onResult
                onResult = null
                if (callback)
                    callback(result)
                if (!hiding)
                    close()
            }

            function restoreFocus() {
                const item = returnFocus
                if (item && item.visible && item.enabled)
                    item.forceActiveFocus(returnReason)
            }

            // Escape (closePolicy) starts the popup's own close.
            onAboutToHide: {
                if (!closing) {
                    hiding = true
                    host.close(layer, undefined)
                }
            }
            // The popup hands the focus to the window when its exit ends;
            // put it back where it was (when this was the top dialog).
            onClosed: {
                if (returnOnClose && host.topLayer === belowOnClose)
                    restoreFocus()
                destroy()
            }
            onAboutToShow: entry.start()

            exit: Transition {
                NumberAnimation { property: "opacity"; to: 0; duration: NorvaSpacing.fast }
            }

            contentItem: layerScope
            // Made with the popup, not deferred: the entry animation and
            // `slot` reach into it.
            readonly property FocusScope layerScope: FocusScope {
                objectName: "dialogLayer"
                focus: true
                Accessible.role: Accessible.Dialog
                Accessible.name: layer.title
                // This is the dialog a screen reader hears, named by its
                // title; the popup's own item around it, an unnamed
                // dialog, is left out.
                Component.onCompleted: AccessibleTree.leaveOut(parent, this)
                // A remote's Back does what Escape does.
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Back) {
                        event.accepted = true
                        layer.dismiss()
                    }
                }

                Rectangle {
                    id: barrier
                    objectName: "dialogBarrier"
                    anchors.fill: parent
                    color: layer.sheet ? NorvaColors.barrier : NorvaColors.tvBarrier
                    opacity: 0
                    MouseArea {
                        anchors.fill: parent
                        onClicked: layer.dismiss()
                    }
                }

                // Sheets rise from the bottom edge across the whole width;
                // TV dialogs sit in the centre and fade in; side panels
                // slide in from the right edge, vertically centred.
                Item {
                    id: slotItem
                    readonly property real contentWidth: layer.content ? layer.content.implicitWidth : 0
                    readonly property real contentHeight: layer.content ? layer.content.implicitHeight : 0
                    width: layer.sheet ? parent.width : Math.min(contentWidth, parent.width)
                    height: layer.sheet ? contentHeight : Math.min(contentHeight, parent.height)
                    x: layer.placement === "side" ? parent.width - width * rise.progress
                                                  : (parent.width - width) / 2
                    y: layer.sheet ? parent.height - height * rise.progress : (parent.height - height) / 2
                    opacity: layer.placement === "centre" ? rise.progress : 1
                    // Taps on the dialog never reach the barrier.
                    MouseArea { }
                    onChildrenChanged: {
                        for (let i = 0; i < children.length; ++i)
                            children[i].anchors.fill = slotItem
                    }
                }
            }

            QtObject {
                id: rise
                property real progress: 0
            }

            ParallelAnimation {
                id: entry
                NumberAnimation {
                    target: barrier; property: "opacity"; to: 1
                    duration: layer.placement === "side" ? NorvaSpacing.motion(180) : NorvaSpacing.normal
                }
                NumberAnimation {
                    target: rise; property: "progress"; to: 1
                    duration: layer.placement === "side" ? NorvaSpacing.motion(180) : NorvaSpacing.normal
                    easing.type: Easing.Bezier; easing.bezierCurve: NorvaSpacing.easeOut
                }
            }
        }
    }
}
