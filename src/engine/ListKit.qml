pragma Singleton
import QtQuick
import Norva

// Small pieces the list screens share.
QtObject {
    // The vertical gap between list items.
    readonly property real listGap: NorvaSpacing.xs

    // Closes the topmost dialog without a result.
    function dismissDialog() {
        NorvaDialogs.popRoute()
    }
}
