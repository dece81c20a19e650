import QtQuick
import QtQuick.Templates as T

// The caption strip's own popup above the dialogs (DesktopCaptionBar moves
// the strip into it while a dialog is open). `bar` is the DesktopCaptionBar;
// `aboveDialogs` is its own.
T.Popup {
    id: popup
    property Item bar: null
    property bool aboveDialogs: false

    parent: bar
    x: 0
    y: 0
    width: bar ? bar.width : 0
    height: NorvaSpacing.captionHeight
    z: 1000
    padding: 0
    modal: false
    dim: false
    focus: false
    closePolicy: T.Popup.NoAutoClose
    background: null
    // The popup's own item would be an unnamed dialog around the window's
    // buttons: the buttons are offered as the window's.
    contentItem: Item {
        Component.onCompleted: AccessibleTree.leaveOut(parent, this)
    }
    // Opened a turn later, once the window has reached the popup too.
    readonly property bool wanted: bar !== null && aboveDialogs && bar.Window.window !== null
    function follow() {
        if (wanted)
            open()
        else
            close()
    }
    onWantedChanged: followLater.start()
    Component.onCompleted: followLater.start()
    // Once, on a later turn of the event loop, however often it is asked.
    Timer {
        id: followLater
        interval: 0
        onTriggered: popup.follow()
    }
}
