#pragma once
// Connects the caption bar of the window to the window controller: drag
// moves the window, minimise minimises it, close runs the window's close
// rule (hide while a tray icon shows, else minimise; nothing on this path
// quits).

class QObject;

namespace norva {

class AppWindowController;

// `captionBar` is a DesktopCaptionBar; returns false when it lacks the
// expected signals (and logs why).
bool connectCaptionBar(QObject *captionBar, AppWindowController *controller);

} // namespace norva
