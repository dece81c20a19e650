pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Norva

// A search box. Every edit emits `edited(text)`; the clear control, shown
// while there is text, empties it and then emits `edited("")`. The input is
// a template text field (Tab reaches it; a screen reader hears the hint).
Rectangle {
    id: root
    property string hint
    property alias text: input.text
    readonly property alias inputItem: input
    readonly property bool focused: input.activeFocus
    signal edited(string text)

    implicitWidth: 320
    implicitHeight: Math.max(input.implicitHeight, 20) + 2 * 10
    color: NorvaColors.surface
    radius: NorvaRadii.md
    border.width: NorvaSpacing.hairline
    border.color: focused ? NorvaColors.outlineFocused : NorvaColors.outline

    function clear() {
        // Focus on the clear control would vanish with it: back to the input.
        const refocus = clearButton.activeFocus
        input.clear()
        root.edited("")
        if (refocus)
            input.forceActiveFocus(Qt.TabFocusReason)
    }

    MouseArea {
        anchors.fill: parent
        onClicked: input.forceActiveFocus()
    }

    SvgIcon {
        id: searchIcon
        anchors.left: parent.left
        anchors.leftMargin: NorvaSpacing.md
        anchors.verticalCenter: parent.verticalCenter
        assetPath: "assets/icons/search.svg"
        size: 16
        color: NorvaColors.textSecondary
    }

    T.TextField {
        id: input
        objectName: "searchInput"
        padding: 0
        background: null
        // The template leaves the size to a style; this one is the text's.
        implicitWidth: contentWidth
        implicitHeight: contentHeight
        Accessible.role: Accessible.EditableText
        Accessible.ignored: !visible
        Accessible.name: root.hint
        Accessible.searchEdit: true
        anchors.left: searchIcon.right
        anchors.right: clearButton.visible ? clearButton.left : parent.right
        anchors.leftMargin: NorvaSpacing.sm
        anchors.rightMargin: clearButton.visible ? NorvaSpacing.xxs : NorvaSpacing.md
        anchors.verticalCenter: parent.verticalCenter
        font.family: NorvaTypography.family
        font.pixelSize: NorvaTypography.body.size
        font.weight: NorvaTypography.body.weight
        color: NorvaColors.textPrimary
        selectionColor: NorvaColors.primary
        selectedTextColor: NorvaColors.white
        cursorDelegate: Rectangle { width: 2; color: NorvaColors.primary; visible: input.activeFocus }
        clip: true
        onTextEdited: root.edited(text)

        NorvaText {
            anchors.verticalCenter: parent.verticalCenter
            visible: input.text.length === 0
            text: root.hint
            textStyle: NorvaTypography.body
            color: NorvaColors.textSecondary
        }
    }

    IconButton {
        id: clearButton
        objectName: "searchClear"
        visible: input.text.length > 0
        anchors.right: parent.right
        anchors.rightMargin: NorvaSpacing.xs
        anchors.verticalCenter: parent.verticalCenter
        iconAsset: "assets/icons/close.svg"
        iconSize: 16
        area: 24
        color: NorvaColors.textSecondary
        // A click keeps the focus in the input; Tab still reaches it.
        focusPolicy: Qt.TabFocus
        accessibleName: L10n.tr.clear
        onClicked: root.clear()
    }
}
