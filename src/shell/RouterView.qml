import QtQuick
import Norva
import Norva.Kit

// The page for the router's current location. The root stack's pages (the
// main shell among them) stay alive while pages are pushed over them; the
// top one is visible and has the keyboard.
FocusScope {
    id: view
    objectName: "routerView"
    // The loader that shows this view hands its focus on only to an item
    // that asks for it: without this the top page never had the keys until
    // the user pressed Tab.
    focus: true

    PageStack {
        id: rootStack
        objectName: "rootPageStack"
        anchors.fill: parent
        focus: true
        pages: Router.pages
    }

    Keys.onBackPressed: (event) => { event.accepted = Router.back() }
}
