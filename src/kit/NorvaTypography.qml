pragma Singleton
import QtQuick

// The nine text styles. Each is a font and a proportional line height (0
// when the style sets none); NorvaText applies both. Colours are set where a
// style is used.
QtObject {
    // Registered at start from the installed font files (scripts/setup.sh);
    // Chinese and other scripts the font lacks fall back to a system font.
    readonly property string family: "IBM Plex Mono"

    readonly property TextStyle display: TextStyle { size: 28; weight: 600; lineHeight: 1.2 }
    readonly property TextStyle headline: TextStyle { size: 20; weight: 600; lineHeight: 1.25 }
    readonly property TextStyle heading: TextStyle { size: 16; weight: 500; lineHeight: 1.3 }
    readonly property TextStyle body: TextStyle { size: 14; weight: 500; lineHeight: 1.4 }
    readonly property TextStyle bodySecondary: TextStyle { size: 14; weight: 500; lineHeight: 1.4; colour: "#B4B4B4" }
    readonly property TextStyle smallStrong: TextStyle { size: 12; weight: 500; lineHeight: 1.3 }
    readonly property TextStyle caption: TextStyle { size: 12; weight: 400; lineHeight: 1.3 }
    readonly property TextStyle button: TextStyle { size: 16; weight: 500 }
    readonly property TextStyle buttonSmall: TextStyle { size: 14; weight: 500 }
}
