import QtQuick

// One item per entry of `pages` (the router's page descriptions, bottom
// first), matched by key: a page keeps its state while another is pushed
// over it or another branch shows. Only the top page is visible and has the
// keyboard. A page whose view cannot be created is logged and left out.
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
        const component = Qt.createComponent(page.url)
        if (component.status !== Component.Ready) {
            console.warn("page", page.path, "could not be created:", component.errorString())
            return null
        }
        const item = page.screen === "RouterErrorPage"
            ? component.createObject(stack, { errorKind: page.errorKind })
            : component.createObject(stack)
        if (!item) {
            console.warn("page", page.path, "could not be created:", component.errorString())
            return null
        }
        item.anchors.fill = stack
        return item
    }
}
