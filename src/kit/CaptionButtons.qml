import QtQuick

// The caption strip's minimise and close buttons. `bar` is the
// DesktopCaptionBar they act for.
Row {
    property Item bar: null

    height: NorvaSpacing.captionHeight
    CaptionButton {
        objectName: "desktop-chrome-minimize"
        iconAsset: "assets/icons/window_minimize.svg"
        semanticLabel: bar ? bar.minimizeLabel : ""
        onPressed: if (bar) bar.minimizeRequested()
    }
    CaptionButton {
        objectName: "desktop-chrome-close"
        iconAsset: "assets/icons/window_close.svg"
        semanticLabel: bar ? bar.closeLabel : ""
        onPressed: if (bar) bar.closeRequested()
    }
}
