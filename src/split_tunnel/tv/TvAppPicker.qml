pragma ComponentBehavior: Bound
import QtQuick
import Norva
import Norva.Kit

// The TV application picker, shown in a side panel by the TV routing page
// once the application listing is known: "Add application", one row per
// listed app with its name and a checkbox (the first row takes the focus;
// pressing a row ticks or unticks its package id), or "No selected apps"
// when there is none, and "Add", which closes the panel with the ticked apps
// in list order. The package ids of the apps already in the settings start
// ticked. Back closes it without a result.
TvPanel {
    id: card
    objectName: "tvAppPicker"

    // The listing (a list of {"name", "packageId", "icon"}).
    property var apps: []
    // The apps already in the settings.
    property var listedApps: []

    implicitWidth: 360 + 2 * NorvaSpacing.sm
    margin: NorvaSpacing.sm
    padding: NorvaSpacing.md
    spacing: NorvaSpacing.sm
    heading: L10n.tr.addApplication
    headingObjectName: "tvAppPickerTitle"
    Accessible.role: Accessible.Dialog
    Accessible.name: L10n.tr.addApplication

    TvAppPickerModel {
        id: picker
        apps: card.apps
        listedApps: card.listedApps
    }

    component AppRow: FocusPressable {
        id: row
        property string name
        property bool selected: false

        accessibleName: name
        accessibleRole: Accessible.CheckBox
        Accessible.checkable: true
        Accessible.checked: selected
        implicitHeight: Math.max(label.implicitHeight, NorvaSpacing.iconSize) + 2 * 10

        Rectangle {
            anchors.fill: parent
            radius: NorvaRadii.sm
            color: row.focused ? NorvaColors.primaryLight : NorvaColors.transparent
            Behavior on color { ColorAnimation { duration: NorvaSpacing.colour } }

            NorvaText {
                id: label
                objectName: "tvAppPickerName"
                anchors.left: parent.left
                anchors.right: tick.left
                anchors.leftMargin: NorvaSpacing.sm
                anchors.rightMargin: NorvaSpacing.xs
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: row.name
                textStyle: NorvaTypography.body
                color: row.focused ? NorvaColors.background : NorvaColors.textPrimary
            }
            NorvaCheckbox {
                id: tick
                objectName: "tvAppPickerTick"
                anchors.right: parent.right
                anchors.rightMargin: NorvaSpacing.sm
                anchors.verticalCenter: parent.verticalCenter
                enabled: false
                activeFocusOnTab: false
                value: row.selected
                Accessible.ignored: true
            }
        }
    }

    NorvaText {
        objectName: "tvAppPickerEmpty"
        visible: picker.count === 0
        width: parent.width
        topPadding: NorvaSpacing.lg
        bottomPadding: NorvaSpacing.lg
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: L10n.tr.noSelectedApps
        textStyle: NorvaTypography.body
        color: NorvaColors.textSecondary
    }
    ListView {
        id: list
        objectName: "tvAppPickerRows"
        visible: picker.count > 0
        width: parent.width
        focus: picker.count > 0
        // Scrolls when the rows are taller than most of the window.
        height: card.Window.height > 0 ? Math.min(contentHeight, card.Window.height * 0.65) : contentHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        model: picker.apps
        cacheBuffer: 100000
        delegate: AppRow {
            required property var modelData
            required property int index
            objectName: "tvAppPickerRow" + index
            width: list.width
            name: modelData.name
            selected: picker.selectedIds.indexOf(modelData.packageId) >= 0
            autofocus: index === 0
            onPressed: picker.toggle(modelData.packageId)
        }
    }
    TvButton {
        objectName: "tvAppPickerCommit"
        anchors.horizontalCenter: parent.horizontalCenter
        type: TvButton.Primary
        label: L10n.tr.add
        autofocus: picker.count === 0
        onPressed: NorvaDialogs.popWith(picker.result())
    }
}
