import QtQuick

// The client's one window. The root view fills `content` once start-up has
// built it; until then the placeholder splash shows the brand on the window's
// background.
Window {
    id: window
    objectName: "mainWindow"
    title: "Norva Zorudir"
    width: 430
    height: 860
    visible: false

    property alias content: contentLoader

    Loader {
        id: contentLoader
        objectName: "rootContent"
        anchors.fill: parent
        focus: true
        sourceComponent: placeholderSplash
    }

    Component {
        id: placeholderSplash
        Item {
            objectName: "placeholderSplash"
            Text {
                anchors.centerIn: parent
                text: "Norva Zorudir"
                color: "#f4f0fa"
                font.pixelSize: 28
                font.letterSpacing: 2
            }
        }
    }
}
