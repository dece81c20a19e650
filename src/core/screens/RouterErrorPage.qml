import QtQuick
import Norva

// Shown when a navigation failed (a redirect loop, an unknown path).
Rectangle {
    id: page
    objectName: "routerErrorPage"
    property string message

    color: NorvaColors.background

    Column {
        anchors.centerIn: parent
        width: parent.width - 2 * NorvaSpacing.lg
        spacing: NorvaSpacing.md
        NorvaText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.tr.somethingWentWrong
            textStyle: NorvaTypography.headline
        }
        NorvaText {
            objectName: "routerErrorMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.message
            textStyle: NorvaTypography.bodySecondary
        }
    }
}
