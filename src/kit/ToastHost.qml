import QtQuick
import QtQuick.Templates as T

// Floating toasts at the bottom of the content area, one at a time, above
// the bar that NorvaDialogs.toastFloor names while it is visible. Notices
// wait their turn; an error toast takes the current one away first.
//
// The toast is a popup above any dialog that takes no focus; a screen
// reader hears it as an alert.
Item {
    id: host
    objectName: "toastHost"

    property var queue: []
    property string currentText: ""
    readonly property bool showing: currentText.length > 0
    readonly property int pending: queue.length
    // What the bottom bar takes of the host's height (the bar sits at the
    // bottom of the content area).
    readonly property real floorHeight: NorvaDialogs.toastFloor && NorvaDialogs.toastFloor.visible
                                        ? NorvaDialogs.toastFloor.height : 0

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

    // The TV layout's toast: one at a time at the top centre; a new one
    // replaces the one on screen and restarts the time.
    property string tvText: ""
    function showTv(text, durationMs) {
        tvTimer.stop()
        tvText = text
        tvTimer.interval = durationMs
        tvTimer.start()
    }
    // Kept apart from the notice timer above (a child of its own).
    Item {
        Timer {
            id: tvTimer
            onTriggered: host.tvText = ""
        }
    }

    T.Popup {
        id: tvPopup
        parent: host
        x: (host.width - width) / 2
        y: NorvaSpacing.lg
        width: Math.min(tvLabel.implicitWidth, host.width - 2 * NorvaSpacing.lg) + 2 * NorvaSpacing.md
        height: tvLabel.implicitHeight + 2 * NorvaSpacing.sm
        z: 500
        padding: 0
        modal: false
        dim: false
        focus: false
        closePolicy: T.Popup.NoAutoClose
        visible: host.tvText.length > 0 && host.Window.window !== null
        background: null
        contentItem: tvToast

        // Made with the popup, not deferred: its text sizes the popup.
        readonly property Rectangle tvToast: Rectangle {
            objectName: "tvToast"
            radius: NorvaRadii.md
            color: NorvaColors.surface
            Accessible.role: Accessible.AlertMessage
            Accessible.name: host.tvText
            NorvaText {
                id: tvLabel
                objectName: "tvToastText"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, host.width - 2 * NorvaSpacing.lg)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: host.tvText
                textStyle: NorvaTypography.body
                color: NorvaColors.textPrimary
                Accessible.ignored: true
            }
        }
    }

    T.Popup {
        id: popup
        parent: host
        x: NorvaSpacing.md
        y: host.height - host.floorHeight - NorvaSpacing.md - height
        width: Math.max(0, host.width - 2 * NorvaSpacing.md)
        height: label.implicitHeight + 2 * NorvaSpacing.sm
        z: 500
        padding: 0
        modal: false
        dim: false
        focus: false
        closePolicy: T.Popup.NoAutoClose
        // A popup opens only inside a window.
        visible: host.showing && host.Window.window !== null
        background: null
        contentItem: toast

        // Made with the popup, not deferred: its text sizes the popup.
        readonly property Rectangle toast: Rectangle {
            objectName: "toast"
            radius: NorvaRadii.md
            color: NorvaColors.surface
            Accessible.role: Accessible.AlertMessage
            Accessible.name: host.currentText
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
                Accessible.ignored: true
            }
        }
    }
}
