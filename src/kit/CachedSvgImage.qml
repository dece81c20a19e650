import QtQuick
import Norva

// An SVG downloaded once into the file cache. `placeholder` shows until the
// image is drawn; a failed download keeps it until `url` changes.
Item {
    id: root
    property string url
    property Component placeholder: null
    readonly property string file: cache.file

    SvgImage {
        id: image
        anchors.fill: parent
        source: cache.file
    }

    Loader {
        anchors.fill: parent
        active: !image.ready && root.placeholder !== null
        sourceComponent: root.placeholder
    }

    CachedFile {
        id: cache
        url: root.url
    }
}
