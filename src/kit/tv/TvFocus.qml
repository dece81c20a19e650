pragma Singleton
import QtQuick

// Remote-control focus for the TV views. The arrow keys move the focus to
// the nearest focusable item in their direction (items in the Tab chain:
// FocusPressable and the text inputs); an item that gains the focus scrolls
// itself into view inside the nearest scrolling list.
QtObject {
    id: focus

    readonly property real scrollAlignment: 0.4
    readonly property int scrollMs: NorvaSpacing.motion(150)

    // Qt.Key_Up/Down/Left/Right → a direction; -1 for other keys.
    function directionOf(key) {
        switch (key) {
        case Qt.Key_Up: return 0
        case Qt.Key_Down: return 1
        case Qt.Key_Left: return 2
        case Qt.Key_Right: return 3
        default: return -1
        }
    }

    function rectOf(item) {
        const r = item.mapToItem(null, 0, 0, item.width, item.height)
        return { x: r.x, y: r.y, w: r.width, h: r.height, cx: r.x + r.width / 2, cy: r.y + r.height / 2 }
    }

    // The focusable items that can take the focus after `from`, in chain order.
    function candidates(from) {
        const list = []
        let item = from.nextItemInFocusChain(true)
        for (let guard = 0; item && item !== from && guard < 2000; ++guard) {
            if (item.visible && item.enabled && item.width > 0 && item.height > 0)
                list.push(item)
            item = item.nextItemInFocusChain(true)
        }
        return list
    }

    // The item the focus goes to from `from` in `direction` (0 up, 1 down,
    // 2 left, 3 right), or null. Items that overlap `from` across the
    // direction (a column for up and down, a row for left and right) come
    // first, the nearest along the direction; otherwise the nearest by
    // distance between centres.
    function target(from, direction) {
        if (!from || direction < 0)
            return null
        const r = rectOf(from)
        const vertical = direction < 2
        let best = null
        let bestInBand = false
        let bestScore = Infinity
        const list = candidates(from)
        for (let i = 0; i < list.length; ++i) {
            const item = list[i]
            if (isAncestor(item, from) || isAncestor(from, item))
                continue
            const c = rectOf(item)
            let along
            switch (direction) {
            case 0: along = r.cy - c.cy; if (c.y >= r.y) continue; break
            case 1: along = c.cy - r.cy; if (c.y + c.h <= r.y + r.h) continue; break
            case 2: along = r.cx - c.cx; if (c.x >= r.x) continue; break
            default: along = c.cx - r.cx; if (c.x + c.w <= r.x + r.w) continue; break
            }
            if (along <= 0)
                continue
            const across = vertical ? Math.abs(c.cx - r.cx) : Math.abs(c.cy - r.cy)
            const inBand = vertical ? (c.x < r.x + r.w && c.x + c.w > r.x) : (c.y < r.y + r.h && c.y + c.h > r.y)
            const score = inBand ? along * 1000 + across : Math.sqrt(along * along + across * across)
            if ((inBand && !bestInBand) || (inBand === bestInBand && score < bestScore)) {
                best = item
                bestInBand = inBand
                bestScore = score
            }
        }
        return best
    }

    function isAncestor(ancestor, item) {
        for (let at = item ? item.parent : null; at; at = at.parent)
            if (at === ancestor)
                return true
        return false
    }

    // Moves the focus from `from` for an arrow key; true when it moved.
    function move(from, key) {
        const next = target(from, directionOf(key))
        if (!next)
            return false
        next.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    // Asks the TV shell around `item` (its TvNavigationScope) to show page
    // `index`; false when `item` is not inside the shell.
    function selectTvPage(item, index) {
        for (let at = item; at; at = at.parent) {
            if (at.tvNavigationScope === true && typeof at.selectTvPage === "function") {
                at.selectTvPage(index)
                return true
            }
        }
        return false
    }

    // Scrolls the nearest scrolling ancestor of `item` so that the item sits
    // at 0.4 of its viewport (150 ms, ease-out), within the content's bounds.
    function ensureVisible(item) {
        let flick = item ? item.parent : null
        while (flick && !(flick.contentY !== undefined && flick.contentItem !== undefined
                          && flick.flickableDirection !== undefined))
            flick = flick.parent
        if (!flick || flick.contentHeight <= flick.height)
            return
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const first = flick.originY
        const last = flick.originY + flick.contentHeight - flick.height
        const wanted = Math.max(first, Math.min(last, top - scrollAlignment * (flick.height - item.height)))
        if (Math.abs(wanted - flick.contentY) < 0.5)
            return
        scroller.stop()
        scroller.target = flick
        scroller.to = wanted
        scroller.start()
    }

    property NumberAnimation scroller: NumberAnimation {
        property: "contentY"
        duration: focus.scrollMs
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }
}
