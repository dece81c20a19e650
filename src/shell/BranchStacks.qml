pragma ComponentBehavior: Bound
import QtQuick
import Norva

// The page stacks of the four branches, one over the other: only the
// router's current branch shows, and it takes the focus while `active`.
Item {
    id: root
    property bool active: false

    Repeater {
        model: 4
        PageStack {
            required property int index
            objectName: "branchStack" + index
            anchors.fill: parent
            pages: Router.branchPages[index] || []
            visible: index === Router.branch
            focus: visible && root.active
        }
    }
}
