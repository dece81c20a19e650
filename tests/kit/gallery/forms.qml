import QtQuick
import Norva
import Norva.Kit

GalleryPage {
    title: "Forms"
    Row {
        spacing: 16
        NorvaCheckbox { value: true }
        NorvaCheckbox { value: false }
        NorvaRadio { value: 1; groupValue: 1 }
        NorvaRadio { value: 1; groupValue: 2 }
        NorvaRadio { value: 1; groupValue: 1; enabled: false }
        NorvaRadio { value: 1; groupValue: 2; enabled: false }
        NorvaSwitch { value: true }
        NorvaSwitch { value: false }
        NorvaSwitch { value: true; enabled: false }
    }
    SegmentedTabs { width: parent.width; items: ["Sites", "Apps", "Rule-sets"]; selectedIndex: 1 }
    SegmentedTabs { width: parent.width; items: ["Bypass VPN", "Only through the VPN tunnel"]; selectedIndex: 0 }
    ChevronRow { width: parent.width; title: "DNS server"; value: "Cloudflare 1.1.1.1" }
    ChevronRow {
        width: parent.width
        title: "Language"
        // Shows the keyboard focus ring, once the page is in its window.
        Component.onCompleted: Qt.callLater(() => forceActiveFocus(Qt.TabFocusReason))
    }
    OptionList {
        width: parent.width
        options: ["System", "gVisor", "Mixed"]
        selected: "gVisor"
    }
    AppTextField { width: parent.width; label: "Access key"; hint: "Paste your key" }
    AppTextField { width: parent.width; label: "Access key"; text: "nz-4f2a-91c0"; obscure: true }
    AppTextField { width: parent.width; label: "Domain"; text: "exa mple"; errorText: "Enter a valid domain" }
    SearchField { width: parent.width; hint: "Search applications" }
    SearchField { width: parent.width; hint: "Search"; text: "tele" }
}
