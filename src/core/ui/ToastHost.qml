import QtQuick
import Norva

// Floating toasts at the bottom of the content area, one at a time. Notices
// wait their turn; an error toast takes the current one away first.
Item {
    id: host
    objectName: "toastHost"

    property var queue: []
    property string currentText: ""
    readonly property bool showing: currentText.length > 0
    readonly property int pending: queue.length

    Component.onCompleted: NorvaDialogs.toastHost = host
    Component.onDestruction: if (NorvaDialogs.toastHost === host) NorvaDialogs.toastHost = null

    function show(text, durationMs, replaceCurrent) {
        queue = queue.concat([{ text: text, duration: durationMs }])
        if (replaceCurrent && showing)
            removeCurrent()
        else if (!showing)
            showNext()
    }

    function removeCurrent() {
        timer.stop()
        currentText = ""
        showNext()
    }

    function showNext() {
        if (queue.length === 0)
            return
        const next = queue[0]
        queue = queue.slice(1)
        currentText = next.text
        timer.interval = next.duration
        timer.restart()
    }

    Timer {
        id: timer
        onTriggered: host.removeCurrent()
    }

    Rectangle {
        id: toast
        objectName: "toast"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: NorvaSpacing.md
        visible: host.showing
        height: label.implicitHeight + 2 * NorvaSpacing.sm
        radius: NorvaRadii.md
        color: NorvaColors.surface
        NorvaText {
            id: label
            objectName: "toastText"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: NorvaSpacing.md
            anchors.rightMargin: NorvaSpacing.md
            wrapMode: Text.Wrap
            text: host.currentText
            textStyle: NorvaTypography.body
            color: NorvaColors.textPrimary
        }
    }
}
