import QtQuick
import Norva.Kit

// The window's dialog and toast hosts, over the content area (Main.qml makes
// them after the first frames).
Item {
    DialogHost {
        anchors.fill: parent
    }
    ToastHost {
        anchors.fill: parent
    }
}
