pragma Singleton
import QtQuick

// The window's layout insets as the routed content sees them. The caption bar
// adds its strip to `top`; views that keep clear of the top inset (screen
// headers) read it.
QtObject {
    property real top: 0
    property real left: 0
    property real right: 0
    property real bottom: 0
}
