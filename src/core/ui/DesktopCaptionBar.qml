import QtQuick
import QtQuick.Templates as T
import Norva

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
    property string minimizeLabel: "minimize"
    property string closeLabel: "close"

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
    }

    Item {
        id: stripHolder
        anchors.fill: parent
        clip: true
    }

    // Made when the first dialog opens, then kept (hidden without dialogs),
    // so the strip never loses its parent.
    Loader {
        id: stripPopup
        active: root.aboveDialogs || item !== null
        sourceComponent: T.Popup {
            parent: root
            x: 0
            y: 0
            width: root.width
            height: NorvaSpacing.captionHeight
            z: 1000
            padding: 0
            modal: false
            dim: false
            focus: false
            closePolicy: T.Popup.NoAutoClose
            background: null
            contentItem: Item {}
            // Opened a turn later, once the window has reached the popup too.
            readonly property bool wanted: root.aboveDialogs && root.Window.window !== null
            function follow() {
                if (wanted)
                    open()
                else
                    close()
            }
            onWantedChanged: Qt.callLater(follow)
            Component.onCompleted: Qt.callLater(follow)
        }
    }

    Item {
        id: strip
        parent: root.aboveDialogs && stripPopup.item && stripPopup.item.visible
                ? stripPopup.item.contentItem : stripHolder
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

        Row {
            anchors.top: parent.top
            anchors.right: parent.right
            height: NorvaSpacing.captionHeight
            CaptionButton {
                objectName: "desktop-chrome-minimize"
                iconAsset: "assets/icons/window_minimize.svg"
                semanticLabel: root.minimizeLabel
                onPressed: root.minimizeRequested()
            }
            CaptionButton {
                objectName: "desktop-chrome-close"
                iconAsset: "assets/icons/window_close.svg"
                semanticLabel: root.closeLabel
                onPressed: root.closeRequested()
            }
        }
    }
}
