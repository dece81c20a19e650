pragma ComponentBehavior: Bound
import QtQuick
import Norva
import Norva.Kit

// The TV shell's routing page (page 2): "Flexible routing" on or off and,
// while it is on, the mode, the site entries and the apps as focusable rows
// with their "Add" buttons. Every change goes through the SplitTunnel
// singleton, called with a dialog's result only when there is one; when it
// answers true, offerRestart() offers a restart of a connected tunnel
// (TvApplySplitChange). Pressing an entry or an app row asks whether to
// remove it.
FocusScope {
    id: root
    objectName: "splitTunnelTvScreen"

    // While the application listing is awaited before the picker opens.
    property bool listingApps: false

    readonly property real margin: 48

    readonly property Component modeList: Component { TvChoiceList {} }
    readonly property Component addDomainPanel: Component { TvAddDomainPanel {} }
    readonly property Component removePanel: Component { MessagePanel {} }
    readonly property Component appPicker: Component { TvAppPicker {} }

    TvApplySplitChange { id: splitChange }

    function offerRestart(offered) {
        if (offered)
            splitChange.apply(root)
    }

    function toggleSplit() {
        offerRestart(SplitTunnel.switchEnabled(!SplitTunnel.enabled))
    }

    // The list closes with the mode chosen (the current one changes
    // nothing) or with nothing (Back).
    function chooseMode() {
        NorvaDialogs.showSidePanel(modeList, {
            objectName: "tvModeList",
            title: L10n.tr.selectedInList,
            options: [SplitRouting.SplitMode.bypassVpn, SplitRouting.SplitMode.throughVpn],
            selected: SplitTunnel.mode,
            labelOf: function (mode) {
                return mode === SplitRouting.SplitMode.throughVpn ? L10n.tr.throughTunnel : L10n.tr.bypassTunnel
            }
        }, function (mode) {
            if (mode !== undefined)
                root.offerRestart(SplitTunnel.chooseMode(mode))
        })
    }

    // The panel closes with a valid entry or with nothing (Back).
    function addDomain() {
        NorvaDialogs.showModalDialog(addDomainPanel, {}, true, function (text) {
            if (typeof text === "string")
                root.offerRestart(SplitTunnel.addDomain(text))
        })
    }

    function addRussianSites() {
        const offered = SplitTunnel.addRussianSites()
        // The button goes away with the change; its row takes the focus.
        russianRow.forceActiveFocus(Qt.OtherFocusReason)
        offerRestart(offered)
    }

    // Asks whether to remove; `onConfirmed()` runs only for "Delete"
    // ("Cancel" and Back remove nothing).
    function askRemove(title, onConfirmed) {
        NorvaDialogs.showModalDialog(removePanel, {
            objectName: "tvRemovePanel",
            title: title,
            secondaryLabel: L10n.tr.cancel,
            secondaryAction: NorvaDialogs.popWithFalse,
            primaryLabel: L10n.tr.tvDelete,
            primaryAction: NorvaDialogs.popWithTrue
        }, true, function (answer) {
            if (answer === true)
                onConfirmed()
        })
    }

    // After a removal the focus goes to the row that took the removed one's
    // place, else the one before it, else `fallback`.
    function focusAfterRemoval(repeater, index, fallback) {
        const next = repeater.itemAt(index) || (index > 0 ? repeater.itemAt(index - 1) : null) || fallback
        next.forceActiveFocus(Qt.OtherFocusReason)
    }

    function removeRussianSites() {
        askRemove(L10n.tr.tvRemoveDomainQuestion, function () {
            const offered = SplitTunnel.removeRuleSet("ru")
            root.focusAfterRemoval(domainRows, 0, addDomainButton)
            root.offerRestart(offered)
        })
    }

    function removeDomain(index, entry) {
        askRemove(L10n.tr.tvRemoveDomainQuestion, function () {
            const offered = SplitTunnel.removeDomain(entry)
            root.focusAfterRemoval(domainRows, index, russianRow.visible ? russianRow : addDomainButton)
            root.offerRestart(offered)
        })
    }

    function removeApp(index, name, packageId) {
        askRemove(L10n.tr.removeAppQuestion, function () {
            const offered = SplitTunnel.removeApp(name, packageId)
            root.focusAfterRemoval(appRows, index, addAppButton)
            root.offerRestart(offered)
        })
    }

    // The picker opens once the listing is known; the apps already in the
    // settings start ticked.
    function addApps() {
        if (listingApps)
            return
        listingApps = true
        SplitTunnel.listInstalledApps(root, function (apps) {
            root.listingApps = false
            // The picker closes with the ticked apps (none ticked changes
            // nothing) or with nothing (Back).
            NorvaDialogs.showSidePanel(appPicker, { apps: apps, listedApps: SplitTunnel.apps }, function (picked) {
                if (!picked || !(picked.length > 0))
                    return
                root.offerRestart(SplitTunnel.addApps(picked))
            })
        })
    }

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    NorvaText {
        id: title
        objectName: "tvRoutingTitle"
        heading: true
        x: root.margin
        y: root.margin
        text: L10n.tr.routing
        textStyle: NorvaTypography.display
        color: NorvaColors.textPrimary
    }

    Flickable {
        id: flick
        objectName: "tvRoutingList"
        anchors.top: title.bottom
        anchors.topMargin: NorvaSpacing.md
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: box.height + root.margin

        TvMaxWidthBox {
            id: box
            x: root.margin
            width: flick.width - 2 * root.margin
            height: implicitHeight
            maxWidth: 560

            Column {
                width: parent.width
                spacing: 4

                TvListRow {
                    objectName: "tvRoutingSwitchRow"
                    width: parent.width
                    autofocus: true
                    title: L10n.tr.flexibleRouting
                    subtitle: SplitTunnel.enabled ? L10n.tr.canConfigureExceptions : L10n.tr.allTrafficThroughTunnel
                    value: SplitTunnel.enabled ? L10n.tr.on : L10n.tr.off
                    trailing: TvListRow.SwitchControl
                    switchValue: SplitTunnel.enabled
                    onPressed: root.toggleSplit()
                }

                Column {
                    objectName: "tvRoutingDetails"
                    width: parent.width
                    spacing: 4
                    visible: SplitTunnel.enabled

                    TvListRow {
                        objectName: "tvRoutingModeRow"
                        width: parent.width
                        title: L10n.tr.selectedInList
                        value: SplitTunnel.throughVpn ? L10n.tr.throughTunnel : L10n.tr.bypassTunnel
                        trailing: TvListRow.Chevron
                        onPressed: root.chooseMode()
                    }

                    NorvaText {
                        objectName: "tvRoutingDomainsHeading"
                        heading: true
                        width: parent.width
                        topPadding: NorvaSpacing.md
                        bottomPadding: NorvaSpacing.xxs
                        leftPadding: NorvaSpacing.sm
                        text: L10n.tr.domains
                        textStyle: NorvaTypography.heading
                        color: NorvaColors.textSecondary
                    }
                    TvListRow {
                        id: russianRow
                        objectName: "tvRoutingRussianRow"
                        width: parent.width
                        visible: SplitTunnel.russianSitesEnabled
                        enabled: visible
                        title: L10n.tr.russianSites
                        trailing: TvListRow.Delete
                        onPressed: root.removeRussianSites()
                    }
                    Repeater {
                        id: domainRows
                        model: SplitTunnel.domains
                        delegate: TvListRow {
                            required property string modelData
                            required property int index
                            objectName: "tvRoutingDomainRow" + index
                            width: parent ? parent.width : 0
                            title: modelData
                            trailing: TvListRow.Delete
                            onPressed: root.removeDomain(index, modelData)
                        }
                    }
                    Item { width: 1; height: NorvaSpacing.xs }
                    // One under the other, so that Down from the rows
                    // reaches "Add" first.
                    Column {
                        spacing: NorvaSpacing.xs
                        TvButton {
                            id: addDomainButton
                            objectName: "tvRoutingAddDomainButton"
                            type: TvButton.Primary
                            label: L10n.tr.add
                            onPressed: root.addDomain()
                        }
                        TvButton {
                            objectName: "tvRoutingAddRussianButton"
                            visible: !SplitTunnel.russianSitesEnabled
                            enabled: visible
                            type: TvButton.Secondary
                            label: L10n.tr.addAllRussianSites
                            onPressed: root.addRussianSites()
                        }
                    }

                    NorvaText {
                        objectName: "tvRoutingAppsHeading"
                        heading: true
                        width: parent.width
                        topPadding: NorvaSpacing.lg
                        bottomPadding: NorvaSpacing.xxs
                        leftPadding: NorvaSpacing.sm
                        text: L10n.tr.apps
                        textStyle: NorvaTypography.heading
                        color: NorvaColors.textSecondary
                    }
                    Repeater {
                        id: appRows
                        model: SplitTunnel.apps
                        delegate: TvListRow {
                            required property var modelData
                            required property int index
                            objectName: "tvRoutingAppRow" + index
                            width: parent ? parent.width : 0
                            title: modelData.name
                            trailing: TvListRow.Delete
                            onPressed: root.removeApp(index, modelData.name, modelData.packageId)
                        }
                    }
                    Item { width: 1; height: NorvaSpacing.xs }
                    TvButton {
                        id: addAppButton
                        objectName: "tvRoutingAddAppButton"
                        type: TvButton.Primary
                        label: L10n.tr.add
                        loading: root.listingApps
                        onPressed: root.addApps()
                    }
                }
            }
        }
    }
}
