pragma ComponentBehavior: Bound
import QtQuick

// Makes any content focusable and activatable with a TV remote. While
// enabled it takes the focus (from the arrow keys, Tab, or at start with
// `autofocus` when its focus scope has the keys), scrolls itself into view when it gains it, and emits
// `pressed` on Select, Enter (Return) or the keypad's Enter, or on a tap
// anywhere in its area. Every other key goes to the parent, except the
// arrows, which move the focus to the nearest pressable in their direction
// (TvFocus). `enabled: false` means "no action": it cannot take the focus,
// the arrows and Tab skip it, and Enter passes to its parent.
//
// The content (its children) draws itself from `focused`. With
// `glowOnFocus`, a soft glow in the primary colour surrounds the area while
// focused.
Item {
    id: root

    property bool autofocus: false
    // False keeps the focus but drops presses (a loading button).
    property bool active: true
    readonly property bool focused: activeFocus
    property string accessibleName
    property int accessibleRole: Accessible.Button
    property bool glowOnFocus: false
    property real glowRadius: NorvaRadii.sm
    default property alias content: holder.data

    signal pressed()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    activeFocusOnTab: enabled

    Accessible.role: accessibleRole
    Accessible.name: accessibleName
    Accessible.focusable: enabled
    Accessible.focused: activeFocus
    Accessible.onPressAction: if (root.enabled && root.active) root.pressed()

    // Asks for the focus once, when built: it gets it when its focus scope
    // has (or later gets) the active focus, as a dialog that opens does.
    // Something else that already has the keys keeps them.
    Component.onCompleted: {
        if (autofocus && enabled)
            focus = true
    }
    onActiveFocusChanged: if (activeFocus) TvFocus.ensureVisible(root)

    Keys.onPressed: (event) => {
        if (!root.enabled)
            return
        switch (event.key) {
        case Qt.Key_Select:
        case Qt.Key_Return:
        case Qt.Key_Enter:
            event.accepted = true
            if (!event.isAutoRepeat && root.active)
                root.pressed()
            return
        case Qt.Key_Up:
        case Qt.Key_Down:
        case Qt.Key_Left:
        case Qt.Key_Right:
            event.accepted = TvFocus.move(root, event.key)
            return
        default:
            return
        }
    }

    Item {
        id: glow
        objectName: "focusGlow"
        anchors.fill: parent
        visible: root.glowOnFocus && root.focused
        Repeater {
            model: 4
            Rectangle {
                required property int index
                readonly property real spread: 4 + index * 5
                x: -spread
                y: -spread
                width: glow.width + 2 * spread
                height: glow.height + 2 * spread
                radius: root.glowRadius + spread
                color: NorvaColors.transparent
                border.width: 5
                border.color: NorvaColors.withAlpha(NorvaColors.primary, 0.32 - index * 0.07)
            }
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        onClicked: if (root.active) root.pressed()
    }
}
