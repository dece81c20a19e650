import QtQuick

// The title bar at the top of a screen. It also fills the top inset (under
// the caption strip); the title stays centred whether or not `leading` and
// `trailing` are given. Their items are made icon-sized, in the context their
// Components were declared in (ComponentHost), so a screen's bound Components
// can be given.
Rectangle {
    id: root
    property string title
    property Component leading: null
    property Component trailing: null

    implicitWidth: 430
    implicitHeight: NorvaInsets.top + NorvaSpacing.headerHeight
    color: NorvaColors.background

    Item {
        id: bar
        objectName: "sectionHeaderBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: NorvaSpacing.md + NorvaInsets.left
        anchors.rightMargin: NorvaSpacing.md + NorvaInsets.right
        height: NorvaSpacing.headerHeight

        ComponentHost {
            id: leadingBox
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: NorvaSpacing.iconSize
            height: NorvaSpacing.iconSize
            fillWidth: true
            fillHeight: true
            sourceComponent: root.leading
        }
        NorvaText {
            objectName: "sectionHeaderTitle"
            // The page's title.
            heading: true
            anchors.left: leadingBox.right
            anchors.right: trailingBox.left
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: root.title
            textStyle: NorvaTypography.heading
            color: NorvaColors.textPrimary
        }
        ComponentHost {
            id: trailingBox
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: NorvaSpacing.iconSize
            height: NorvaSpacing.iconSize
            fillWidth: true
            fillHeight: true
            sourceComponent: root.trailing
        }
    }
}
