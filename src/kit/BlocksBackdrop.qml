pragma ComponentBehavior: Bound
import QtQuick

// Seven squares at fixed places, clipped to the view.
Item {
    id: root
    clip: true

    readonly property var squares: [
        { edge: 33.67, colour: NorvaColors.primary,        top: 46,    right: 64.33 },
        { edge: 33.67, colour: NorvaColors.primaryLight,   top: 46,    right: -3 },
        { edge: 33.67, colour: NorvaColors.primaryDeep,    top: 79.67, right: 30.66 },
        { edge: 37,    colour: NorvaColors.primaryDeep,    top: 154,   left: 0 },
        { edge: 37,    colour: NorvaColors.primaryLight,   top: 191,   left: 0 },
        { edge: 40,    colour: NorvaColors.primaryLight,   top: 464,   right: 36 },
        { edge: 40,    colour: NorvaColors.backdropMuted,  top: 504,   right: -4 }
    ]

    Repeater {
        model: root.squares.length
        Rectangle {
            required property int index
            readonly property var spec: root.squares[index]
            width: spec.edge
            height: spec.edge
            y: spec.top
            x: spec.left !== undefined ? spec.left : root.width - spec.right - spec.edge
            color: spec.colour
        }
    }
}
