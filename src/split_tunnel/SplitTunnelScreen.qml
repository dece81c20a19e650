import QtQuick
import Norva
import Norva.Kit

// The page of "/split-tunnel": the routing card (on/off and the mode) and,
// while split tunnelling is on, the "Domains" and "Apps" tabs. Every change
// goes through the SplitTunnel singleton, called with a dialog's result only
// when there is one; when it answers true, offerRestart() offers a restart
// of a connected tunnel (ApplySplitChange).
Item {
    id: root
    objectName: "splitTunnelScreen"

    // The selected tab (0 domains, 1 apps): starts as domains with each
    // screen and survives switching split tunnelling off and on.
    property int tab: 0

    readonly property Component modeDialog: Component { SplitModeDialog {} }
    readonly property Component addDomainDialog: Component { AddDomainDialog {} }
    readonly property Component removeDialog: Component { RemoveExceptionDialog {} }

    ApplySplitChange { id: splitChange }

    function offerRestart(offered) {
        if (offered)
            splitChange.apply(root)
    }

    function switchEnabled(on) {
        offerRestart(SplitTunnel.switchEnabled(on))
    }

    // The dialog hands back any mode tapped, the current one included,
    // which changes nothing.
    function chooseMode() {
        NorvaDialogs.showTitledDialog(L10n.tr.selectedInList, modeDialog, {
            current: SplitTunnel.mode,
            choose: function (mode) { root.offerRestart(SplitTunnel.chooseMode(mode)) }
        })
    }

    function addDomain() {
        NorvaDialogs.showTitledDialog(L10n.tr.addDomain, addDomainDialog, {
            submit: function (text) { root.offerRestart(SplitTunnel.addDomain(text)) }
        })
    }

    function addRussianSites() {
        offerRestart(SplitTunnel.addRussianSites())
    }

    // Asks whether to remove; `onConfirmed()` runs only for the confirm
    // button (Cancel, the close button and any other dismissal remove
    // nothing).
    function askRemove(title, message, onConfirmed) {
        NorvaDialogs.showAppDialog(removeDialog, { title: title, message: message, confirmLabel: L10n.tr.remove },
                                   true, function (answer) {
                                       if (answer === true)
                                           onConfirmed()
                                   })
    }

    function removeRuleSet(code) {
        askRemove(L10n.tr.removeRuleSetQuestion, L10n.tr.ruleSetRemovalHint, function () {
            root.offerRestart(SplitTunnel.removeRuleSet(code))
        })
    }

    function removeDomain(entry) {
        askRemove(L10n.tr.removeDomainQuestion, L10n.tr.domainRemovalHint, function () {
            root.offerRestart(SplitTunnel.removeDomain(entry))
        })
    }

    function removeApp(name, packageId) {
        askRemove(L10n.tr.removeAppQuestionShort, L10n.tr.appRemovalHint, function () {
            root.offerRestart(SplitTunnel.removeApp(name, packageId))
        })
    }

    // The picker closes with the ticked apps, or with nothing (the back
    // arrow), which changes nothing.
    function addApps() {
        Router.pushFor("/app-picker", SplitTunnel.apps, function (picked) {
            if (!picked || !(picked.length > 0))
                return
            root.offerRestart(SplitTunnel.addApps(picked))
        })
    }

    SectionHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: L10n.tr.routing
    }

    Item {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: NorvaSpacing.md
        anchors.rightMargin: NorvaSpacing.md
        anchors.topMargin: NorvaSpacing.md
        anchors.bottomMargin: NorvaSpacing.sm

        SplitRoutingCard {
            id: card
            objectName: "splitRoutingCard"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            title: L10n.tr.flexibleRouting
            subtitle: SplitTunnel.enabled ? L10n.tr.canConfigureExceptions : L10n.tr.allTrafficThroughTunnel
            splitEnabled: SplitTunnel.enabled
            modeLabel: L10n.tr.selectedInList
            modeValue: SplitTunnel.throughVpn ? L10n.tr.throughTunnel : L10n.tr.bypassTunnel
            onSwitchToggled: function (on) { root.switchEnabled(on) }
            onModeTapped: root.chooseMode()
        }

        SegmentedTabs {
            id: tabs
            objectName: "splitTabs"
            visible: SplitTunnel.enabled
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: card.bottom
            anchors.topMargin: NorvaSpacing.md
            items: [L10n.tr.domains, L10n.tr.apps]
            accessibleName: L10n.tr.exceptionLists
            selectedIndex: root.tab
            onIndexChosen: function (index) { root.tab = index }
        }

        Loader {
            id: tabContent
            objectName: "splitTabContent"
            active: SplitTunnel.enabled
            visible: active
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: tabs.bottom
            anchors.topMargin: NorvaSpacing.sm
            anchors.bottom: parent.bottom
            sourceComponent: root.tab === 1 ? appsTab : domainsTab
        }
    }

    // The shown tab's actions.
    Connections {
        target: tabContent.item as SplitDomainsTab
        function onAddDomainRequested() { root.addDomain() }
        function onAddRussianSitesRequested() { root.addRussianSites() }
        function onRemoveDomainRequested(entry) { root.removeDomain(entry) }
        function onRemoveRuleSetRequested(code) { root.removeRuleSet(code) }
    }
    Connections {
        target: tabContent.item as SplitAppsTab
        function onAddAppsRequested() { root.addApps() }
        function onRemoveAppRequested(name, packageId) { root.removeApp(name, packageId) }
    }

    Component {
        id: domainsTab
        SplitDomainsTab {
            objectName: "splitDomainsTab"
            domains: SplitTunnel.domains
            ruleSets: SplitTunnel.ruleSets
            nameOf: function (code) { return code === "ru" ? L10n.tr.russianSites : code }
            throughVpn: SplitTunnel.throughVpn
        }
    }

    Component {
        id: appsTab
        SplitAppsTab {
            objectName: "splitAppsTab"
            apps: SplitTunnel.apps
            throughVpn: SplitTunnel.throughVpn
            Component.onCompleted: SplitTunnel.watchInstalledApps()
        }
    }
}
