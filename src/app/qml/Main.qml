import QtQuick
import Norva

// The client's one window. The caption strip sits above everything; the
// router's view (RouterView) fills `content` once start-up has built it (until
// then the placeholder splash shows the brand); dialogs and toasts appear
// inside the content area, below the strip, so the strip stays usable above
// any dialog.
Window {
    id: window
    objectName: "mainWindow"
    title: "Norva Zorudir"
    width: 430
    height: 860
    visible: false
    color: NorvaColors.background

    property alias content: contentLoader

    DesktopCaptionBar {
        objectName: "captionBar"
        anchors.fill: parent

        Loader {
            id: contentLoader
            objectName: "rootContent"
            anchors.fill: parent
            focus: true
            sourceComponent: placeholderSplash
        }
        DialogHost {
            anchors.fill: parent
        }
        ToastHost {
            anchors.fill: parent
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
