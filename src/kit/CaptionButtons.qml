import QtQuick

// The caption strip's minimise and close buttons. `bar` is the
// DesktopCaptionBar they act for. Their names come from the text tables
// (made after the first frames, once the texts are there).
Row {
    property Item bar: null

    height: NorvaSpacing.captionHeight
    CaptionButton {
        objectName: "desktop-chrome-minimize"
        iconAsset: "assets/icons/window_minimize.svg"
        semanticLabel: L10n.tr.minimizeWindow
        onPressed: if (bar) bar.minimizeRequested()
    }
    CaptionButton {
        objectName: "desktop-chrome-close"
        iconAsset: "assets/icons/window_close.svg"
        semanticLabel: L10n.tr.closeWindow
        onPressed: if (bar) bar.closeRequested()
    }
}
