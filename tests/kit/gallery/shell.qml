import QtQuick
import Norva
import Norva.Kit

Rectangle {
    width: 430
    height: 860
    color: NorvaColors.background

    DesktopCaptionBar {
        anchors.fill: parent
        OrbsBackground { anchors.fill: parent; busy: false }
        Column {
            y: NorvaInsets.top + NorvaSpacing.lg
            width: parent.width
            spacing: NorvaSpacing.lg
            NorvaLogo { anchors.horizontalCenter: parent.horizontalCenter; width: 160; variant: NorvaLogo.Horizontal }
            Item { width: 1; height: 160 }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 132; height: 132; radius: NorvaRadii.xl; color: NorvaColors.primary
                SvgIcon { anchors.centerIn: parent; assetPath: "assets/icons/circle_power.svg"; size: 72; color: NorvaColors.white }
            }
            NorvaText { anchors.horizontalCenter: parent.horizontalCenter; text: "Connected"; textStyle: NorvaTypography.headline }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: NorvaSpacing.xs
                PulseDot { running: false; t: 0.4 }
                NorvaText { text: "00:12:41"; textStyle: NorvaTypography.bodySecondary }
            }
            Rectangle {
                x: NorvaSpacing.md
                width: parent.width - 2 * NorvaSpacing.md; height: 64; radius: NorvaRadii.xs
                color: NorvaColors.selectedSurface
                BlobBackground { anchors.fill: parent; seedText: "Germany"; selected: true }
                Row {
                    x: NorvaSpacing.md; anchors.verticalCenter: parent.verticalCenter; spacing: NorvaSpacing.sm
                    CountryFlag { countryCode: "de"; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        NorvaText { text: "Germany"; textStyle: NorvaTypography.heading }
                        NorvaText { text: "Frankfurt · 18 ms"; textStyle: NorvaTypography.caption; color: NorvaColors.textSecondary }
                    }
                }
            }
            NorvaText { anchors.horizontalCenter: parent.horizontalCenter; text: "中文 界面 · Русский"; textStyle: NorvaTypography.body }
        }
        NavBar {
            anchors.bottom: parent.bottom
            width: parent.width
            selectedIndex: 0
            items: [
                { iconAsset: "assets/icons/nav_home.svg", label: "Home" },
                { iconAsset: "assets/icons/nav_locations.svg", label: "Locations" },
                { iconAsset: "assets/icons/nav_split.svg", label: "Routing" },
                { iconAsset: "assets/icons/nav_settings.svg", label: "Settings" }
            ]
        }
    }
}
