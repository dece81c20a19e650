import QtQuick
import Norva.Kit

// The client's one window. The caption strip sits above everything; the
// router's view (RouterView) fills `content` once start-up has built it (until
// then the placeholder splash shows the brand); dialogs and toasts appear
// inside the content area, below the strip, so the strip stays usable above
// any dialog.
//
// The dialog and toast hosts and the caption buttons are not needed for the
// first frames: they are made once `overlaysWanted` is set (the client sets it
// after the splash has drawn), so that the first frames need neither them
// nor the templates module; NorvaDialogs keeps what is asked before then.
Window {
    id: window
    objectName: "mainWindow"
    title: "Norva Zorudir"
    width: 430
    height: 860
    visible: false
    color: NorvaColors.background

    property alias content: contentLoader
    property bool overlaysWanted: false

    DesktopCaptionBar {
        objectName: "captionBar"
        anchors.fill: parent
        // The buttons come with the hosts, after the first frames.
        controlsWanted: window.overlaysWanted

        Loader {
            id: contentLoader
            objectName: "rootContent"
            anchors.fill: parent
            focus: true
            sourceComponent: placeholderSplash
        }
        Loader {
            objectName: "overlayHosts"
            anchors.fill: parent
            active: window.overlaysWanted
            asynchronous: true
            // By URL: a type named here would be loaded, with the templates
            // module, before the first frame.
            source: "OverlayHosts.qml"
        }
    }

    Component {
        id: placeholderSplash
        Item {
            objectName: "placeholderSplash"
            NorvaLogo {
                anchors.centerIn: parent
                width: 160
                variant: NorvaLogo.Vertical
            }
        }
    }
}
