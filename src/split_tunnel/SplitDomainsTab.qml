import QtQuick
import Norva
import Norva.Kit

// The domains tab: one row per enabled rule-set code (first, in order), then
// one per site entry; the empty-state panel when there is none; "Add", and
// "Add all Russian sites" while the Russian rule-set is off. The actions are
// signals.
Item {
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

    implicitWidth: 398
    implicitHeight: 400

    ListView {
        id: list
        objectName: "domainList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: buttons.top
        anchors.bottomMargin: NorvaSpacing.sm
        visible: root.rows.length > 0
        clip: true
        spacing: NorvaSpacing.xs
        boundsBehavior: Flickable.StopAtBounds
        model: root.rows
        delegate: SplitEntryRow {
            required property var modelData
            width: list.width
            label: modelData.ruleSet ? root.nameOf(modelData.value) : modelData.value
            removeKey: modelData.ruleSet ? "ruleSetRowDelete" : "domainRowDelete"
            onRemoveRequested: modelData.ruleSet ? root.removeRuleSetRequested(modelData.value)
                                                 : root.removeDomainRequested(modelData.value)
        }
    }

    Flickable {
        id: empty
        objectName: "domainsEmptyState"
        anchors.fill: list
        visible: root.rows.length === 0
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, panel.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        EmptyStatePanel {
            id: panel
            objectName: "domainsEmptyPanel"
            width: empty.width
            y: Math.max(0, (empty.height - implicitHeight) / 2)
            title: L10n.tr.noSelectedDomains
            message: root.throughVpn ? L10n.tr.addSitesThroughHint : L10n.tr.addSitesBypassHint
        }
    }

    Column {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: NorvaSpacing.xs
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
}
