import QtQuick
import Norva
import Norva.Kit

// The domains tab: one row per enabled rule-set code (first, in order), then
// one per site entry; the empty-state panel when there is none; "Add", and
// "Add all Russian sites" while the Russian rule-set is off. The actions are
// signals.
SplitListTab {
    id: root
    property var domains: []
    property var ruleSets: []
    property var nameOf: function (code) { return code }
    property bool throughVpn: false
    signal addDomainRequested()
    signal addRussianSitesRequested()
    signal removeDomainRequested(string entry)
    signal removeRuleSetRequested(string code)

    readonly property bool russianEnabled: ruleSets.indexOf("ru") >= 0
    readonly property var rows: ruleSets.map(function (code) { return { ruleSet: true, value: code } })
                                        .concat(domains.map(function (entry) { return { ruleSet: false, value: entry } }))

    entries: rows
    listName: "domainList"
    listSpacing: NorvaSpacing.xs
    emptyName: "domainsEmptyState"
    emptyPanelName: "domainsEmptyPanel"
    emptyTitle: L10n.tr.noSelectedDomains
    emptyMessage: throughVpn ? L10n.tr.addSitesThroughHint : L10n.tr.addSitesBypassHint
    rowDelegate: SplitEntryRow {
        required property var modelData
        width: ListView.view.width
        label: modelData.ruleSet ? root.nameOf(modelData.value) : modelData.value
        removeKey: modelData.ruleSet ? "ruleSetRowDelete" : "domainRowDelete"
        onRemoveRequested: modelData.ruleSet ? root.removeRuleSetRequested(modelData.value)
                                             : root.removeDomainRequested(modelData.value)
    }

    NorvaButton {
        objectName: "addDomainButton"
        width: parent.width
        type: NorvaButton.Primary
        label: L10n.tr.add
        onClicked: root.addDomainRequested()
    }
    NorvaButton {
        objectName: "addRussianSitesButton"
        visible: !root.russianEnabled
        width: parent.width
        type: NorvaButton.Secondary
        label: L10n.tr.addAllRussianSites
        leading: Component { CountryFlag { countryCode: "ru"; width: 28; height: 20 } }
        onClicked: root.addRussianSitesRequested()
    }
}
