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
            SectionHeader { width: parent.width; title: "Settings"; implicitHeight: NorvaSpacing.headerHeight }
            Column {
                x: NorvaSpacing.md
                width: parent.width - 2 * NorvaSpacing.md
                spacing: NorvaSpacing.sm
                ChevronRow { width: parent.width; title: "DNS server"; value: "Cloudflare" }
                ChevronRow { width: parent.width; title: "Network stack"; value: "gVisor" }
            }
        }
        DialogHost { anchors.fill: parent }
        ToastHost { anchors.fill: parent; anchors.bottomMargin: 420 }
        Component.onCompleted: {
            NorvaDialogs.showTitledDialog("DNS server", options, {})
            NorvaDialogs.showErrorToast("The server could not be reached. Check your connection.")
        }
        Component {
            id: options
            OptionList {
                width: parent ? parent.width : 430
                options: ["System", "Cloudflare", "Google", "Quad9"]
                selected: "Cloudflare"
            }
        }
    }
}
