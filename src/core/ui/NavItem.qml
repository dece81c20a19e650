import QtQuick
import Norva

// One entry of the navigation bar. The whole share of the width takes the tap.
Item {
    id: root
    property string iconAsset
    property string label
    property bool selected: false
    signal tapped()

    readonly property color tint: selected ? NorvaColors.primarySoft : NorvaColors.textPrimary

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
    MouseArea {
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
