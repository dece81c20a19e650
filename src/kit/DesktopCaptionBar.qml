import QtQuick

// Stands in for the system title bar: a 28 px strip at the top of the window
// that drags it, with minimise and close buttons. The routed content covers
// the whole window below it and sees the top inset grown by the strip.
//
// The bar acts on the window only through its signals, which the composition
// root connects to the window controller: close hides the window (the client
// keeps running in the tray); nothing here quits.
//
// Dialogs are popups above the content; while one is open the strip moves
// into a popup of its own above them, so that dragging, minimising and
// closing keep working.
Item {
    id: root
    default property alias content: contentArea.data
    // Whether the window fills the screen; a drag then does not move it.
    property bool fullScreen: Window.window ? Window.window.visibility === Window.FullScreen : false
    property bool controlsWanted: true

    signal minimizeRequested()
    signal closeRequested()
    signal dragRequested()

    readonly property bool aboveDialogs: NorvaDialogs.dialogHost !== null && NorvaDialogs.dialogHost.count > 0

    Component.onCompleted: NorvaInsets.top = NorvaInsets.top + NorvaSpacing.captionHeight
    Component.onDestruction: NorvaInsets.top = Math.max(0, NorvaInsets.top - NorvaSpacing.captionHeight)

    Item {
        id: contentArea
        objectName: "captionContent"
        anchors.fill: parent
        // While a modal dialog is up, what it covers leaves the accessible
        // tree (core/modal_accessible.h); the strip stays in it.
        readonly property bool coveredByModal: root.aboveDialogs
        Accessible.role: Accessible.Pane
    }

    Item {
        id: stripHolder
        anchors.fill: parent
        clip: true
    }

    // Made when the first dialog opens, then kept (hidden without dialogs),
    // so the strip never loses its parent. The popup and the buttons are
    // built on the templates module, which the window's first frames do not
    // load: they are loaded by URL when wanted, and this file names neither
    // type (a type named here would be loaded with the bar). So the loaded
    // popup is held untyped.
    Loader {
        id: stripPopup
        readonly property var popup: item
        active: root.aboveDialogs || item !== null
        source: "CaptionStripPopup.qml"
        onLoaded: {
            popup.bar = root
            popup.aboveDialogs = Qt.binding(() => root.aboveDialogs)
        }
    }

    Item {
        id: strip
        parent: {
            if (root.aboveDialogs && stripPopup.popup && stripPopup.popup.visible)
                return stripPopup.popup.contentItem
            return stripHolder
        }
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: NorvaSpacing.captionHeight

        Item {
            id: dragStrip
            objectName: "desktop-drag-strip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: NorvaSpacing.captionHeight
            // A point handler only watches (passive grab), so taps still
            // reach the views below the strip. A press that moves past the
            // drag threshold starts moving the window, once per press.
            PointHandler {
                id: watch
                objectName: "captionDrag"
                property bool moved: false
                onActiveChanged: moved = false
                onPointChanged: {
                    if (!active || moved)
                        return
                    const dx = point.position.x - point.pressPosition.x
                    const dy = point.position.y - point.pressPosition.y
                    if (Math.abs(dx) >= Qt.styleHints.startDragDistance || Math.abs(dy) >= Qt.styleHints.startDragDistance) {
                        moved = true
                        if (!root.fullScreen)
                            root.dragRequested()
                    }
                }
            }
        }

        // The minimise and close buttons; `controlsWanted` false leaves them
        // out until it turns true (the window makes them after its first
        // frames).
        Loader {
            id: buttons
            objectName: "captionButtons"
            anchors.top: parent.top
            anchors.right: parent.right
            active: root.controlsWanted
            source: "CaptionButtons.qml"
        }
        Connections {
            target: buttons.item
            function onMinimizeRequested() { root.minimizeRequested() }
            function onCloseRequested() { root.closeRequested() }
        }
    }
}
