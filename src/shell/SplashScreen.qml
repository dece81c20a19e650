import QtQuick
import Norva
import Norva.Kit

// The logo while the start-up task runs; then the router decides where to go.
Rectangle {
    id: screen
    objectName: "splashScreen"
    color: NorvaColors.background

    SplashStartup {
        id: startup
    }

    Item {
        id: safeArea
        anchors.fill: parent
        anchors.topMargin: NorvaInsets.top
        anchors.leftMargin: NorvaInsets.left
        anchors.rightMargin: NorvaInsets.right
        anchors.bottomMargin: NorvaInsets.bottom

        NorvaLogo {
            objectName: "splashLogo"
            anchors.centerIn: parent
            width: 160
            variant: NorvaLogo.Vertical
        }

        // Centred horizontally at 0.82 of the way from the centre to the
        // bottom edge.
        SignalLevelBars {
            objectName: "splashBars"
            anchors.horizontalCenter: parent.horizontalCenter
            y: (parent.height - height) * (1 + 0.82) / 2
        }
    }

    Component.onCompleted: startup.runStartup()
}
