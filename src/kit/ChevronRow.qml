import QtQuick
import QtQuick.Templates as T
import Norva

// A settings-style row: the title (with the value below it when there is
// one) and a chevron. A tap anywhere, or Space/Enter while focused, emits
// `tapped`; a screen reader hears the title and the value.
T.AbstractButton {
    id: root
    property string title
    property string value
    signal tapped()

    implicitWidth: 320
    implicitHeight: Math.max(NorvaSpacing.fieldHeight, texts.implicitHeight + 2 * 10)
    focusPolicy: Qt.StrongFocus

    onClicked: root.tapped()
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }

    Accessible.role: Accessible.Button
    Accessible.ignored: !visible
    Accessible.name: value.length > 0 ? title + ", " + value : title
    Accessible.onPressAction: root.clicked()

    background: Rectangle {
        color: NorvaColors.surface
        radius: NorvaRadii.xs
        border.width: NorvaSpacing.hairline
        border.color: NorvaColors.outline
    }

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: chevron.left
        anchors.leftMargin: NorvaSpacing.md
        anchors.rightMargin: NorvaSpacing.xs
        anchors.verticalCenter: parent.verticalCenter
        NorvaText {
            width: parent.width
            text: root.title
            textStyle: root.value.length > 0 ? NorvaTypography.smallStrong : NorvaTypography.body
            color: NorvaColors.textSecondary
            elide: Text.ElideRight
        }
        NorvaText {
            width: parent.width
            visible: root.value.length > 0
            text: root.value
            textStyle: NorvaTypography.body
            color: NorvaColors.textPrimary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    SvgIcon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: NorvaSpacing.md
        anchors.verticalCenter: parent.verticalCenter
        assetPath: "assets/icons/chevron_right.svg"
        size: 20
        color: NorvaColors.textSecondary
    }
    onVisualFocusChanged: NorvaFocus.showRing(root, NorvaRadii.xs)
}
