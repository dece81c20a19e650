import QtQuick

// A placeholder row while a list loads.
Row {
    spacing: NorvaSpacing.sm
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 20
        radius: NorvaRadii.tiny
        color: NorvaColors.placeholder
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Rectangle { width: 96; height: 12; radius: NorvaRadii.tiny; color: NorvaColors.placeholder }
        Rectangle { width: 140; height: 12; radius: NorvaRadii.tiny; color: NorvaColors.placeholder }
    }
}
