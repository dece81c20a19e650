import QtQuick
import Norva
import Norva.Kit

Rectangle {
    width: 430
    height: 860
    color: NorvaColors.background

    DesktopCaptionBar {
        anchors.fill: parent
        Column {
            y: NorvaInsets.top
            width: parent.width
            SectionHeader {
                width: parent.width
                title: "Split tunnel"
                implicitHeight: NorvaSpacing.headerHeight
                trailing: Component { SvgIcon { assetPath: "assets/icons/refresh.svg"; size: 24; color: NorvaColors.textPrimary } }
            }
            EmptyStatePanel {
                width: parent.width
                height: 330
                title: "No sites yet"
                message: "Add a site to let it bypass the tunnel."
            }
        }
        DialogHost { id: dialogs; anchors.fill: parent }
        ToastHost { anchors.fill: parent; anchors.bottomMargin: 360 }
        Component.onCompleted: {
            NorvaDialogs.showAppDialog(prompt, {}, false, null)
            NorvaDialogs.showToast("Copied", 60000)
        }
        Component { id: prompt; SettingsChangedPrompt {} }
    }
}
