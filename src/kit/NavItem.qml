import QtQuick
import QtQuick.Templates as T
import Norva

// One entry of the navigation bar. The whole share of the width takes the
// tap; Space or Enter activates the focused entry. A screen reader hears it
// as a tab, selected when it is the current branch.
T.TabButton {
    id: root
    property string iconAsset
    property string label
    property bool selected: false
    signal tapped()

    readonly property color tint: selected ? NorvaColors.primarySoft : NorvaColors.textPrimary

    text: label
    checkable: false
    autoExclusive: false
    checked: selected
    padding: 0
    focusPolicy: Qt.StrongFocus

    onClicked: root.tapped()
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }

    Accessible.role: Accessible.PageTab
    Accessible.ignored: !visible
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.selected: selected
    Accessible.onPressAction: root.clicked()

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 3
        SvgIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            assetPath: root.iconAsset
            size: NorvaSpacing.iconSize
            color: root.tint
        }
        NorvaText {
            objectName: "navLabel"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            text: root.label
            textStyle: NorvaTypography.caption
            color: root.tint
        }
    }
    onVisualFocusChanged: NorvaFocus.showRing(root, NorvaRadii.xs, NorvaSpacing.focusRingWidth)
}
