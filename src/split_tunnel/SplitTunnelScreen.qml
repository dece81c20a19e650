import QtQuick
import Norva

// The page of "/split-tunnel": the routing card (on/off and the mode) and,
// while split tunnelling is on, the "Domains" and "Apps" tabs. Every change
// goes through the SplitTunnel singleton, which says whether to offer a
// restart of a connected tunnel (ApplySplitChange) afterwards.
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

    function applyChange() { splitChange.apply(root) }

    function chooseMode() {
        NorvaDialogs.showTitledDialog(L10n.tr.selectedInList, modeDialog, {
            current: SplitTunnel.mode,
            choose: function (mode) { if (SplitTunnel.chooseMode(mode)) root.applyChange() }
        })
    }

    function addDomain() {
        NorvaDialogs.showTitledDialog(L10n.tr.addDomain, addDomainDialog, {
            submit: function (text) { if (SplitTunnel.addDomain(text)) root.applyChange() }
        })
    }

    function addRussianSites() {
        if (SplitTunnel.addRussianSites())
            applyChange()
    }

    function askRemove(title, message, onAnswer) {
        NorvaDialogs.showAppDialog(removeDialog, { title: title, message: message, confirmLabel: L10n.tr.remove },
                                   true, onAnswer)
    }

    function removeRuleSet(code) {
        askRemove(L10n.tr.removeRuleSetQuestion, L10n.tr.ruleSetRemovalHint, function (answer) {
            if (SplitTunnel.removeRuleSet(code, answer === true)) root.applyChange()
        })
    }

    function removeDomain(entry) {
        askRemove(L10n.tr.removeDomainQuestion, L10n.tr.domainRemovalHint, function (answer) {
            if (SplitTunnel.removeDomain(entry, answer === true)) root.applyChange()
        })
    }

    function removeApp(name, packageId) {
        askRemove(L10n.tr.removeAppQuestionShort, L10n.tr.appRemovalHint, function (answer) {
            if (SplitTunnel.removeApp(name, packageId, answer === true)) root.applyChange()
        })
    }

    function addApps() {
        Router.pushFor("/app-picker", SplitTunnel.apps, function (picked) {
            if (SplitTunnel.addApps(picked)) root.applyChange()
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
            onSwitchToggled: function (on) { if (SplitTunnel.switchEnabled(on)) root.applyChange() }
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

    Component {
        id: domainsTab
        SplitDomainsTab {
            objectName: "splitDomainsTab"
            domains: SplitTunnel.domains
            ruleSets: SplitTunnel.ruleSets
            nameOf: function (code) { return code === "ru" ? L10n.tr.russianSites : code }
            throughVpn: SplitTunnel.throughVpn
            onAddDomainRequested: root.addDomain()
            onAddRussianSitesRequested: root.addRussianSites()
            onRemoveDomainRequested: function (entry) { root.removeDomain(entry) }
            onRemoveRuleSetRequested: function (code) { root.removeRuleSet(code) }
        }
    }

    Component {
        id: appsTab
        SplitAppsTab {
            objectName: "splitAppsTab"
            apps: SplitTunnel.apps
            throughVpn: SplitTunnel.throughVpn
            onAddAppsRequested: root.addApps()
            onRemoveAppRequested: function (name, packageId) { root.removeApp(name, packageId) }
            Component.onCompleted: SplitTunnel.watchInstalledApps()
        }
    }
}
