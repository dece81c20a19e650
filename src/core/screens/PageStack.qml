import QtQuick
import Norva

// One item per entry of `pages` (the router's page descriptions, bottom
// first), matched by key: a page keeps its state while another is pushed
// over it or another branch shows. Only the top page is visible and has the
// keyboard. A route whose screen is not built yet shows PlaceholderPage.
FocusScope {
    id: stack

    property var pages: []
    // The item of the top page.
    property Item currentPage: null
    property var itemsByKey: ({})

    onPagesChanged: sync()
    Component.onCompleted: sync()

    function sync() {
        const kept = {}
        let top = null
        for (let i = 0; i < pages.length; ++i) {
            const page = pages[i]
            const key = String(page.key)
            let item = itemsByKey[key]
            if (!item)
                item = create(page)
            if (!item)
                continue
            kept[key] = item
            item.z = i
            top = item
        }
        for (const key in itemsByKey) {
            if (!kept[key])
                itemsByKey[key].destroy()
        }
        itemsByKey = kept
        for (const key in kept) {
            const item = kept[key]
            item.visible = item === top
            item.focus = item === top
        }
        currentPage = top
    }

    function create(page) {
        let component = null
        if (page.url) {
            component = Qt.createComponent(page.url)
            if (component.status !== Component.Ready) {
                console.warn("page", page.path, "could not be created:", component.errorString())
                component = null
            }
        }
        let item = null
        if (component && page.screen === "RouterErrorPage")
            item = component.createObject(stack, { errorKind: page.errorKind })
        else if (component)
            item = component.createObject(stack)
        if (!item)
            item = placeholder.createObject(stack, { path: page.path, titleKey: page.titleKey })
        item.anchors.fill = stack
        return item
    }

    Component {
        id: placeholder
        PlaceholderPage {}
    }
}
