import QtQuick

// Holds its children in a column at most `maxWidth` wide, at the top;
// centred horizontally when `centred`, else at the start. Children size
// themselves against `parent.width` (the column's width).
Item {
    id: root
    property real maxWidth: 465
    property bool centred: false
    default property alias content: holder.data
    readonly property real contentWidth: holder.width

    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: Math.min(root.maxWidth, root.width)
        height: root.height
        x: root.centred ? (root.width - width) / 2 : 0
    }
}
