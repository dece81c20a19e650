import QtQuick
import Norva
import Norva.Kit

GalleryPage {
    title: "Icons and images"
    Flow {
        width: parent.width
        spacing: 14
        Repeater {
            model: ["arrow_left", "auth_error", "auth_success", "chat", "check", "checkbox_off", "checkbox_on",
                    "chevron_right", "circle_power", "close", "copy", "external_link", "eye", "eye_off",
                    "globe_sync", "key", "logout", "mail", "nav_home", "nav_locations", "nav_settings",
                    "nav_split", "plus", "pointer_down", "power_off", "refresh", "search", "send", "telegram",
                    "trash", "window_close", "window_minimize"]
            SvgIcon {
                required property string modelData
                required property int index
                assetPath: "assets/icons/" + modelData + ".svg"
                size: 24
                color: index % 5 === 0 ? NorvaColors.primary : NorvaColors.textPrimary
            }
        }
    }
    Row {
        spacing: 16
        NorvaLogo { width: 120; variant: NorvaLogo.Vertical }
        Column {
            spacing: 12
            NorvaLogo { width: 240; variant: NorvaLogo.Horizontal }
            NorvaLogo { width: 84; variant: NorvaLogo.Horizontal }
        }
    }
    Flow {
        width: parent.width
        spacing: 8
        Repeater {
            model: ["ae", "am", "at", "au", "bd", "be", "bg", "br", "ca", "ch", "cn", "cz", "de", "dk", "ee", "es",
                    "fi", "fr", "gb", "ge", "gr", "hu", "id", "ie", "il", "in", "is", "it", "jp", "kr", "kz", "lt",
                    "lu", "lv", "mc", "md", "ng", "nl", "no", "pl", "pt", "ro", "rs", "ru", "se", "sg", "th", "tr",
                    "ua", "us", "vn", "xx"]
            CountryFlag { required property string modelData; countryCode: modelData }
        }
    }
    Row {
        spacing: 12
        QrCodeView { text: "https://t.me/norva_bot?start=tv-4f2a"; size: 140 }
        QrCard { text: "nz-4f2a-91c0-77de"; codeSize: 110 }
    }
    Row {
        spacing: 10
        Repeater {
            model: ["nav_home", "nav_locations", "nav_split", "nav_settings", "circle_power", "globe_sync",
                    "refresh", "telegram"]
            Rectangle {
                required property string modelData
                width: 44; height: 44; radius: NorvaRadii.xs; color: NorvaColors.primary
                SvgIcon { anchors.centerIn: parent; assetPath: "assets/icons/" + parent.modelData + ".svg"; size: 32; color: NorvaColors.textPrimary }
            }
        }
    }
}
