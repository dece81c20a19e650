pragma ComponentBehavior: Bound
import QtQuick

// Seven small squares in a pattern fixed by `seedText`: the same text always
// gives the same pattern. `selected` changes one colour and the opacity of
// the first three squares. Laid out from the top-right corner; not clipped,
// takes no input.
Item {
    id: root
    property bool selected: false
    property string seedText

    readonly property real cell: 17
    readonly property var pattern: layout(seedText)

    // FNV-1a over UTF-16 code units, kept to 31 bits after each unit.
    function seedOf(text) {
        let h = 2166136261
        for (let i = 0; i < text.length; ++i)
            h = (Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0) & 0x7fffffff
        return h
    }

    // A small deterministic generator (mulberry32).
    function generator(seed) {
        let state = seed >>> 0
        return {
            nextInt: function (n) {
                state = (state + 0x6D2B79F5) >>> 0
                let t = state
                t = Math.imul(t ^ (t >>> 15), t | 1)
                t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
                const unit = ((t ^ (t >>> 14)) >>> 0) / 4294967296
                return Math.floor(unit * n)
            }
        }
    }

    function shuffle(list, random) {
        for (let i = list.length - 1; i > 0; --i) {
            const j = random.nextInt(i + 1)
            const swap = list[i]
            list[i] = list[j]
            list[j] = swap
        }
        return list
    }

    // Squares as { colourIndex, column, row, dim } (dim: follows `selected`).
    function layout(text) {
        const random = generator(seedOf(text))
        const squares = []
        const r = random.nextInt(2) === 0
        const a = random.nextInt(3)
        const first = shuffle([2, 1, 0], random)
        for (let j = 0; j < 3; ++j)
            squares.push({ colourIndex: first[j], column: a + j + 2, row: (r === (j % 2 === 1)) ? 1 : 0, dim: true })
        const e = random.nextInt(2)
        const f = random.nextInt(3)
        squares.push({ colourIndex: 3, column: f + 3, row: e + 2, dim: false })
        const s = random.nextInt(2) === 0
        const last = shuffle([1, 4, 0], random)
        const places = s ? [[2, 0], [3, 0], [3, 1]] : [[3, 0], [2, 0], [2, 1]]
        for (let k = 0; k < 3; ++k)
            squares.push({ colourIndex: last[k], column: places[k][1], row: places[k][0], dim: false })
        return squares
    }

    function colourOf(index) {
        switch (index) {
        case 0: return NorvaColors.primary
        case 1: return NorvaColors.primaryDeep
        case 2: return selected ? NorvaColors.primaryLight : NorvaColors.blobLight
        case 3: return NorvaColors.blobVivid
        default: return NorvaColors.primaryLight
        }
    }

    Repeater {
        model: root.pattern.length
        Rectangle {
            required property int index
            readonly property var square: root.pattern[index]
            objectName: "blob" + index
            width: root.cell
            height: root.cell
            x: root.width - (root.cell * square.column - 6) - width
            y: root.cell * square.row - 1
            color: root.colourOf(square.colourIndex)
            opacity: square.dim && !root.selected ? 0.66 : 1
        }
    }
}
