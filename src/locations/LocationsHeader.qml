import QtQuick
import Norva
import Norva.Kit

// The locations page's title bar: while the gateways' times are measured it
// shows the spinner, otherwise the refresh button, which emits
// `refreshRequested`. SectionHeader makes its trailing item with a Loader,
// which makes it in a context of its own; that is why these components live
// here and not in the page, whose components are bound to it.
SectionHeader {
    id: header

    signal refreshRequested()

    title: L10n.tr.locations
    trailing: Locations.measuring ? measuringIndicator : refreshAction

    Component {
        id: measuringIndicator
        Item {
            objectName: "pingSpinner"
            Spinner {
                anchors.centerIn: parent
                size: 24
            }
        }
    }

    Component {
        id: refreshAction
        IconButton {
            objectName: "refreshButton"
            iconAsset: "assets/icons/refresh.svg"
            iconSize: 24
            area: 24
            accessibleName: L10n.tr.refreshList
            onClicked: header.refreshRequested()
        }
    }
}
