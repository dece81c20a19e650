import QtQuick
import Norva

// Stands in for a screen that is not part of the client yet: the route's
// title on the background.
Rectangle {
    id: page
    objectName: "placeholderPage"
    property string path
    property string titleKey

    color: NorvaColors.background

    NorvaText {
        objectName: "placeholderTitle"
        anchors.centerIn: parent
        width: parent.width - 2 * NorvaSpacing.lg
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: page.titleKey && L10n.tr[page.titleKey] !== undefined ? L10n.tr[page.titleKey] : page.path
        textStyle: NorvaTypography.headline
    }
}
