import QtQuick
import Norva
import Norva.Kit

GalleryPage {
    title: "Indicators"
    Row {
        spacing: 16
        Spinner { size: 32; strokeWidth: 3; running: false }
        Spinner { size: 32; strokeWidth: 3; value: 0.25 }
        Spinner { size: 32; strokeWidth: 3; value: 0.6 }
        Spinner { size: 32; strokeWidth: 3; value: 1.5 }
        Spinner { size: 32; strokeWidth: 3; value: -0.2 }
        Spinner { size: 32; strokeWidth: 3; value: 0.8; color: NorvaColors.white }
    }
    Row {
        spacing: 24
        SignalLevelBars { running: false }
        SignalLevelIcon { level: SignalLevel.NorvaSignalLevel.low; size: 20 }
        SignalLevelIcon { level: SignalLevel.NorvaSignalLevel.mid; size: 20 }
        SignalLevelIcon { level: SignalLevel.NorvaSignalLevel.high; size: 20 }
        PulseDot { t: 0.3; running: false }
    }
    Row {
        spacing: 8
        InfoChip { text: "WireGuard" }
        InfoChip { text: "12 ms" }
        InfoChip { text: "Premium" }
    }
    SkeletonRow {}
    SkeletonRow {}
    Row {
        spacing: 12
        Rectangle {
            width: 190; height: 56; radius: NorvaRadii.xs; color: NorvaColors.selectedSurface; clip: false
            BlobBackground { anchors.fill: parent; seedText: "Germany"; selected: true }
            CountryFlag { x: 12; anchors.verticalCenter: parent.verticalCenter; countryCode: "DE" }
        }
        Rectangle {
            width: 190; height: 56; radius: NorvaRadii.xs; color: NorvaColors.surface
            BlobBackground { anchors.fill: parent; seedText: "Netherlands" }
            CountryFlag { x: 12; anchors.verticalCenter: parent.verticalCenter; countryCode: "nl" }
        }
    }
    Row {
        spacing: 12
        Rectangle {
            width: 190; height: 300; color: NorvaColors.background; border.color: NorvaColors.outline
            OrbsBackground { anchors.fill: parent; busy: false }
        }
        Rectangle {
            width: 190; height: 300; color: NorvaColors.background; border.color: NorvaColors.outline; clip: true
            BlocksBackdrop { anchors.fill: parent }
        }
    }
}
