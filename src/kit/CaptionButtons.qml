import QtQuick

// The caption strip's minimise and close buttons; DesktopCaptionBar passes
// on what they ask. Their names come from the text tables (made after the
// first frames, once the texts are there).
Row {
    id: root
    signal minimizeRequested()
    signal closeRequested()

    height: NorvaSpacing.captionHeight
    CaptionButton {
        objectName: "desktop-chrome-minimize"
        iconAsset: "assets/icons/window_minimize.svg"
        semanticLabel: L10n.tr.minimizeWindow
        onPressed: root.minimizeRequested()
    }
    CaptionButton {
        objectName: "desktop-chrome-close"
        iconAsset: "assets/icons/window_close.svg"
        semanticLabel: L10n.tr.closeWindow
        onPressed: root.closeRequested()
    }
}
