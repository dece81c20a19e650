import QtQuick
import Norva
import Norva.Kit

GalleryPage {
    title: "Buttons"
    Caption { text: "primary · regular: rest, pressed, disabled, loading" }
    Flow {
        width: parent.width; spacing: 8
        NorvaButton { type: NorvaButton.Primary; label: "Connect" }
        NorvaButton { type: NorvaButton.Primary; label: "Connect"; latched: true }
        NorvaButton { type: NorvaButton.Primary; label: "Connect"; enabled: false }
        NorvaButton { type: NorvaButton.Primary; label: "Connect"; loading: true }
    }
    Caption { text: "secondary · regular" }
    Flow {
        width: parent.width; spacing: 8
        NorvaButton { type: NorvaButton.Secondary; label: "Cancel" }
        NorvaButton { type: NorvaButton.Secondary; label: "Cancel"; latched: true }
        NorvaButton { type: NorvaButton.Secondary; label: "Cancel"; enabled: false }
        NorvaButton { type: NorvaButton.Secondary; label: "Cancel"; loading: true }
    }
    Caption { text: "secondary · small" }
    Flow {
        width: parent.width; spacing: 8
        NorvaButton { type: NorvaButton.Secondary; size: NorvaButton.Small; label: "Copy" }
        NorvaButton { type: NorvaButton.Secondary; size: NorvaButton.Small; label: "Copy"; latched: true }
        NorvaButton { type: NorvaButton.Secondary; size: NorvaButton.Small; label: "Copy"; enabled: false }
        NorvaButton { type: NorvaButton.Secondary; size: NorvaButton.Small; label: "Copy"; loading: true }
    }
    Caption { text: "primary · small, tertiary" }
    Flow {
        width: parent.width; spacing: 8
        NorvaButton { type: NorvaButton.Primary; size: NorvaButton.Small; label: "Add" }
        NorvaButton { type: NorvaButton.Tertiary; label: "Later" }
        NorvaButton { type: NorvaButton.Tertiary; label: "Later"; latched: true }
        NorvaButton { type: NorvaButton.Tertiary; label: "Later"; enabled: false }
    }
    Caption { text: "with a leading icon, full width" }
    NorvaButton {
        width: parent.width
        type: NorvaButton.Secondary
        label: "Sign in with Telegram"
        leading: Component { SvgIcon { assetPath: "assets/icons/telegram.svg"; size: 24; color: NorvaColors.white } }
    }
    NorvaButton { width: parent.width; type: NorvaButton.Primary; label: "Sign in"; loading: true }
    Caption { text: "icon buttons, caption buttons; keyboard focus ring" }
    Row {
        spacing: 8
        IconButton { iconAsset: "assets/icons/refresh.svg" }
        IconButton { iconAsset: "assets/icons/close.svg"; enabled: false }
        CaptionButton { iconAsset: "assets/icons/window_minimize.svg" }
        CaptionButton { iconAsset: "assets/icons/window_close.svg" }
        Item { width: 16; height: 1 }
        NorvaButton {
            type: NorvaButton.Primary
            size: NorvaButton.Small
            label: "Focused"
            // Once the page is in its window, as Tab would give it.
            Component.onCompleted: Qt.callLater(() => forceActiveFocus(Qt.TabFocusReason))
        }
    }
}
