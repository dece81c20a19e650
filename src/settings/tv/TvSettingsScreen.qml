import QtQuick
import Norva
import Norva.Kit

// The TV shell's settings page: the DNS server, the memory limit, the log
// tools and the language, as focusable rows (the first takes the focus).
// The DNS server and the language are chosen in side panels; a changed DNS
// server or memory limit offers to restart a connected tunnel.
FocusScope {
    id: root
    objectName: "tvSettingsScreen"

    readonly property string languageLabel: {
        const current = L10n.languages.find(language => language.code === L10n.localeName)
        return current ? current.label : ""
    }

    // After a change of an option the running tunnel depends on: while
    // connected, the routing page's restart prompt asks whether to restart it.
    TvApplySplitChange { id: restartPrompt }
    function offerRestart() { restartPrompt.apply(root) }

    function pickDnsOption() {
        const indexes = Array.from(SettingsModel.dnsAddresses, (address, index) => index)
        NorvaDialogs.showSidePanel(choiceList, {
            objectName: "tvDnsChoice",
            title: L10n.tr.dnsServer,
            options: indexes,
            selected: SettingsModel.dnsIndex,
            labelOf: index => SettingsModel.dnsAddresses[index],
            secondaryOf: index => SettingsModel.dnsLabels[index]
        }, function (picked) {
            // The panel's onResult runs only while this page exists.
            if (picked !== undefined && SettingsModel.chooseDnsOption(picked))
                root.offerRestart()
        })
    }

    function toggleMemoryLimit() {
        SettingsModel.toggleMemoryLimit()
        root.offerRestart()
    }

    function showLogTools() {
        NorvaDialogs.showModalDialog(logPanel, {}, true, null)
    }

    function pickLanguage() {
        const codes = Array.from(L10n.languages, language => language.code)
        const labels = {}
        L10n.languages.forEach(language => labels[language.code] = language.label)
        NorvaDialogs.showSidePanel(choiceList, {
            objectName: "tvLanguageChoice",
            title: L10n.tr.language,
            options: codes,
            selected: L10n.localeName,
            labelOf: code => labels[code]
        }, function (picked) {
            if (picked !== undefined && picked !== L10n.localeName)
                L10n.pickLanguage(picked)
        })
    }

    Component {
        id: choiceList
        TvChoiceList {}
    }

    Component {
        id: logPanel
        MessagePanel {
            objectName: "tvLogPanel"
            title: L10n.tr.logManagement
            primaryLabel: L10n.tr.clear
            primaryAction: function () {
                SettingsModel.clearLogs()
                NorvaDialogs.popRoute()
                NorvaDialogs.showTvToast(L10n.tr.logsCleared)
            }
            primaryAutofocus: true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    TvMaxWidthBox {
        anchors.fill: parent
        anchors.margins: NorvaSpacing.xl
        maxWidth: 465

        Column {
            width: parent.width
            spacing: NorvaSpacing.xs

            NorvaText {
                objectName: "tvSettingsTitle"
                heading: true
                width: parent.width
                text: L10n.tr.settings
                textStyle: NorvaTypography.display
                color: NorvaColors.textPrimary
            }
            Item { width: 1; height: NorvaSpacing.xs }
            TvListRow {
                objectName: "tvDnsRow"
                width: parent.width
                title: L10n.tr.dnsServer
                subtitle: L10n.tr.dnsHelp
                value: SettingsModel.dnsAddress
                autofocus: true
                onPressed: root.pickDnsOption()
            }
            TvListRow {
                objectName: "tvMemoryLimitRow"
                width: parent.width
                title: L10n.tr.memoryLimit
                subtitle: L10n.tr.memoryLimitHint
                value: SettingsModel.memoryLimit ? L10n.tr.on : L10n.tr.off
                onPressed: root.toggleMemoryLimit()
            }
            TvListRow {
                objectName: "tvLogsRow"
                width: parent.width
                title: L10n.tr.logManagement
                subtitle: L10n.tr.logsHint
                onPressed: root.showLogTools()
            }
            TvListRow {
                objectName: "tvLanguageRow"
                width: parent.width
                title: L10n.tr.language
                value: root.languageLabel
                onPressed: root.pickLanguage()
            }
        }
    }
}
