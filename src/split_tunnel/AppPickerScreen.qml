pragma ComponentBehavior: Bound
import QtQuick
import Norva
import Norva.Kit

// The page of "/app-picker": the apps of the current application listing to
// tick, with a search over name and package id; a short text stands in for
// an empty list. It opens with the search field focused, so typing at once
// searches. Its extra value (Router.extra)
// is the list of apps already in the settings, which start ticked. "Add"
// closes the page with the ticked apps in the order they were ticked (the
// passed-in ones first); the back arrow, or Escape from anywhere on the
// page, closes it with no result.
FocusScope {
    id: root
    objectName: "appPickerScreen"

    Keys.onEscapePressed: (event) => {
        event.accepted = true
        Router.pop()
    }

    // The field holds the page's focus: the page stack gives the page the
    // keyboard when it shows it.
    Component.onCompleted: search.inputItem.focus = true

    AppPickerModel {
        id: picker
        initialApps: Router.extra
    }

    SectionHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: L10n.tr.apps
        leading: Component {
            IconButton {
                objectName: "appPickerBack"
                anchors.centerIn: parent
                iconAsset: "assets/icons/arrow_left.svg"
                iconSize: NorvaSpacing.iconSize
                accessibleName: L10n.tr.goBack
                onClicked: Router.pop()
            }
        }
        trailing: Component {
            IconButton {
                objectName: "appPickerRefresh"
                anchors.centerIn: parent
                iconAsset: "assets/icons/refresh.svg"
                iconSize: NorvaSpacing.iconSize
                accessibleName: L10n.tr.refreshList
                onClicked: picker.refresh()
            }
        }
    }

    SearchField {
        id: search
        objectName: "appPickerSearch"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.leftMargin: NorvaSpacing.md
        anchors.rightMargin: NorvaSpacing.md
        anchors.topMargin: NorvaSpacing.xs
        hint: L10n.tr.findApp
        onEdited: function (text) { picker.search(text) }
    }

    Item {
        id: listArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: search.bottom
        anchors.bottom: addButton.top
        anchors.leftMargin: NorvaSpacing.md
        anchors.rightMargin: NorvaSpacing.md
        anchors.topMargin: NorvaSpacing.sm
        anchors.bottomMargin: NorvaSpacing.sm

        Spinner {
            objectName: "appPickerSpinner"
            anchors.centerIn: parent
            visible: picker.loading
            running: visible
            size: 24
        }
        NorvaText {
            objectName: "appPickerFailed"
            anchors.centerIn: parent
            visible: !picker.loading && picker.failed
            text: L10n.tr.noSelectedApps
            textStyle: NorvaTypography.body
            color: NorvaColors.textSecondary
        }
        // In place of an empty list: nothing runs that could be added, or
        // nothing matches the search.
        NorvaText {
            objectName: "appPickerEmpty"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: list.visible && list.count === 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.tr.noRunningApps
            textStyle: NorvaTypography.body
            color: NorvaColors.textSecondary
        }
        AppPickerList {
            id: list
            objectName: "appPickerList"
            anchors.fill: parent
            // The rows' focus border stands in the list's margin, inside the clip.
            anchors.leftMargin: -NorvaSpacing.xs
            anchors.rightMargin: -NorvaSpacing.xs
            visible: !picker.loading && !picker.failed
            appPicker: picker
        }
    }

    NorvaButton {
        id: addButton
        objectName: "appPickerAdd"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: NorvaSpacing.md
        anchors.rightMargin: NorvaSpacing.md
        anchors.bottomMargin: NorvaSpacing.sm
        type: NorvaButton.Primary
        label: L10n.tr.add
        enabled: picker.canAdd
        onClicked: Router.pop(picker.result())
    }
}
