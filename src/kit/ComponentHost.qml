import QtQuick

// Holds the item its `sourceComponent` makes while `active`, and makes it
// again when either changes (from completion on). The item is made with
// createObject(), in the context its Component was declared in, which a
// Component of a file with `pragma ComponentBehavior: Bound` requires: Qt
// 6.4's Loader makes its item in a context of its own and refuses those.
//
// Sizes: the host is as large as its item, unless `fillWidth` /
// `fillHeight` give the item the host's width / height (at creation and
// after), as a Loader given a size does. Like a Loader, the host is a focus
// scope. The old item leaves the scene at once and is deleted later: it may
// be handling the event that replaced it.
FocusScope {
    id: host
    property Component sourceComponent: null
    property bool active: true
    property bool fillWidth: false
    property bool fillHeight: false
    // The item made, or null; set by the host only.
    property Item item: null

    implicitWidth: item ? item.width : 0
    implicitHeight: item ? item.height : 0

    QtObject {
        id: internal
        property bool complete: false
    }

    function make() {
        if (item) {
            const gone = item
            item = null
            gone.parent = null
            gone.visible = false
            gone.destroy()
        }
        if (!active || !sourceComponent)
            return
        const sizes = {}
        if (fillWidth)
            sizes.width = host.width
        if (fillHeight)
            sizes.height = host.height
        item = sourceComponent.createObject(host, sizes)
    }

    Component.onCompleted: {
        internal.complete = true
        make()
    }
    onSourceComponentChanged: if (internal.complete) make()
    onActiveChanged: if (internal.complete) make()
    onWidthChanged: if (item && fillWidth) item.width = width
    onHeightChanged: if (item && fillHeight) item.height = height
}
