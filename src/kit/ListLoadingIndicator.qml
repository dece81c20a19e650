import QtQuick

// The list screens' first-load indicator: a centred spinner 24 px wide with
// a stroke of 4.
Item {
    objectName: "listLoadingIndicator"
    implicitWidth: 24
    implicitHeight: 24
    Spinner {
        anchors.centerIn: parent
        size: 24
        strokeWidth: 4
    }
}
