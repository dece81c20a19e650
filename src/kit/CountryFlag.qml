import QtQuick
import Norva

// A 28 × 20 flag with slightly rounded corners: the bundled asset for
// `countryCode`, or the image at `imageUrl` through the file cache. The
// placeholder box shows until something is drawn.
Item {
    id: root
    property string countryCode
    property string imageUrl

    // Only letters, digits and "-" make a flag name, so a code never leads
    // outside the flag assets.
    readonly property string assetPath: /^[A-Za-z0-9-]{1,16}$/.test(countryCode)
                                        ? "assets/flags/" + countryCode.toLowerCase() + ".svg" : ""

    implicitWidth: 28
    implicitHeight: 20

    Rectangle {
        objectName: "flagPlaceholder"
        anchors.fill: parent
        radius: NorvaRadii.tiny
        color: NorvaColors.placeholder
        visible: !image.ready
    }

    SvgImage {
        id: image
        objectName: "flagImage"
        anchors.fill: parent
        cornerRadius: NorvaRadii.tiny
        source: root.imageUrl.length > 0 ? cache.file : root.assetPath
    }

    CachedFile {
        id: cache
        url: root.imageUrl
    }
}
