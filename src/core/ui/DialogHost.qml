import QtQuick
import Norva

// Shows modal dialogs inside the content area (the caption strip stays usable
// above them). Dialogs stack; the newest is on top and has the keyboard.
Item {
    id: host
    objectName: "dialogHost"

    readonly property int count: layers.length
    readonly property Item topLayer: layers.length > 0 ? layers[layers.length - 1] : null
    property var layers: []

    Component.onCompleted: NorvaDialogs.dialogHost = host
    Component.onDestruction: if (NorvaDialogs.dialogHost === host) NorvaDialogs.dialogHost = null

    function open(component, properties, dismissible, onResult) {
        const layer = layerComponent.createObject(host, { dismissible: dismissible, onResult: onResult })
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
        layer.forceActiveFocus()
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
        const rest = layers.slice()
        rest.splice(index, 1)
        layers = rest
        if (topLayer)
            topLayer.forceActiveFocus()
        layer.finish(result)
    }

    Component {
        id: layerComponent
        FocusScope {
            id: layer
            objectName: "dialogLayer"
            anchors.fill: parent
            property bool dismissible: true
            property var onResult: null
            property Item content: null
            property bool closing: false
            readonly property Item slot: slotItem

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
                exit.start()
            }

            Keys.onEscapePressed: (event) => { event.accepted = true; layer.dismiss() }

            Rectangle {
                id: barrier
                objectName: "dialogBarrier"
                anchors.fill: parent
                color: NorvaColors.barrier
                opacity: 0
                MouseArea {
                    anchors.fill: parent
                    onClicked: layer.dismiss()
                }
            }

            Item {
                id: slotItem
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: -height * (1 - enter.progress)
                height: layer.content ? layer.content.implicitHeight : 0
                onChildrenChanged: {
                    for (let i = 0; i < children.length; ++i)
                        children[i].anchors.fill = slotItem
                }
            }

            QtObject {
                id: enter
                property real progress: 0
            }

            Component.onCompleted: entry.start()

            ParallelAnimation {
                id: entry
                NumberAnimation { target: barrier; property: "opacity"; to: 1; duration: NorvaSpacing.normal }
                NumberAnimation {
                    target: enter; property: "progress"; to: 1; duration: NorvaSpacing.normal
                    easing.type: Easing.Bezier; easing.bezierCurve: NorvaSpacing.easeOut
                }
            }
            SequentialAnimation {
                id: exit
                ParallelAnimation {
                    NumberAnimation { target: layer; property: "opacity"; to: 0; duration: NorvaSpacing.fast }
                }
                ScriptAction { script: layer.destroy() }
            }
        }
    }
}
