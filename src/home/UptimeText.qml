import QtQuick
import Norva.Kit

// One duration as "HH:MM:SS" in the large monospaced digits of the home screen.
NorvaText {
    property string uptime: "00:00:00"
    text: uptime
    pixelSize: 52
    weight: 500
    color: NorvaColors.white
    lineHeightMode: Text.ProportionalHeight
    lineHeight: 1.0
    horizontalAlignment: Text.AlignHCenter
}
