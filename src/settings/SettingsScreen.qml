import QtQuick
import Norva
import Norva.Kit

// The settings branch ("/settings"): the access key with the remaining time,
// the VPN options and the language, links about the service, the log tools,
// the sign-out, and the app's and the tunnel core's versions at the foot.
Item {
    id: root
    objectName: "settingsScreen"

    // The option dialog: a titled sheet with the options, the current one
    // ticked. `onPicked(option)` gets the pick, or undefined when the dialog
    // was closed without one.
    function showOptionDialog(options, current, title, labelOf, onPicked) {
        let picked = undefined
        return NorvaDialogs.showTitledDialog(title, optionListComponent, {
            options: options,
            selected: current,
            labelOf: labelOf || function (option) { return String(option) },
            pick: function (option) {
                picked = option
                NorvaDialogs.popRoute()
            }
        }, function () {
            onPicked(picked)
        })
    }

    // After a change of the DNS server or the network stack, while this
    // screen is still shown: the restart prompt (only while connected).
    ApplySplitChange { id: restartPrompt }
    function offerRestart() { restartPrompt.apply(root) }

    function pickDnsOption() {
        const indexes = Array.from(SettingsModel.dnsChoices, (label, index) => index)
        showOptionDialog(indexes, SettingsModel.dnsIndex, L10n.tr.dnsServerLabel,
                         index => SettingsModel.dnsChoices[index], function (picked) {
            if (picked !== undefined && SettingsModel.chooseDnsOption(picked))
                root.offerRestart()
        })
    }

    function pickNetworkStack() {
        const indexes = Array.from(SettingsModel.networkStackChoices, (label, index) => index)
        showOptionDialog(indexes, SettingsModel.networkStackIndex, L10n.tr.networkStack,
                         index => SettingsModel.networkStackChoices[index], function (picked) {
            if (picked !== undefined && SettingsModel.chooseNetworkStack(picked))
                root.offerRestart()
        })
    }

    function pickLanguage() {
        const codes = Array.from(L10n.languages, language => language.code)
        const labels = {}
        L10n.languages.forEach(language => labels[language.code] = language.label)
        showOptionDialog(codes, L10n.localeName, L10n.tr.language, code => labels[code], function (picked) {
            if (picked !== undefined && picked !== L10n.localeName)
                L10n.pickLanguage(picked)
        })
    }

    function copySettingValue() {
        if (SettingsModel.copySettingValue())
            NorvaDialogs.showToast(L10n.tr.copied, NorvaDialogs.copiedToastMs)
    }

    function clearLogs() {
        SettingsModel.clearLogs()
        NorvaDialogs.showErrorToast(L10n.tr.logsCleared)
    }

    function exportLogs() {
        const origin = body.mapToGlobal(0, 0)
        SettingsModel.exportLogs(Qt.rect(origin.x, origin.y, body.width, body.height))
    }

    function confirmSignOut() {
        NorvaDialogs.showAppDialog(signOutConfirmation, {}, true, function (result) {
            if (result === true)
                SettingsModel.signOut()
        })
    }

    Connections {
        target: SettingsModel
        function onLogExportFailed() { NorvaDialogs.showErrorToast(L10n.tr.somethingWentWrong) }
    }

    Component {
        id: optionListComponent
        OptionList {
            property var pick
            objectName: "optionList"
            width: parent ? parent.width : 430
            onOptionSelected: (option) => pick(option)
        }
    }
    Component {
        id: signOutConfirmation
        SignOutConfirmation {}
    }

    SectionHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: L10n.tr.settings
        trailing: Component {
            IconButton {
                objectName: "settingsSupportIcon"
                iconAsset: "assets/icons/chat.svg"
                iconSize: 24
                area: 24
                accessibleName: L10n.tr.support
                onClicked: Support.showSupportDialog("settings")
            }
        }
    }

    Flickable {
        id: body
        objectName: "settingsBody"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        // At least as tall as the visible area, so that the version lines
        // sit at the bottom when the rest is shorter.
        contentHeight: Math.max(height, column.implicitHeight + NorvaSpacing.md + versions.implicitHeight
                                        + 2 * NorvaSpacing.md)
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: NorvaSpacing.md
            y: NorvaSpacing.md
            width: body.width - 2 * NorvaSpacing.md

            // The access key and the remaining time.
            AccessKeyCard {
                objectName: "accessKeyCard"
                width: parent.width
                title: SettingsModel.hasAccessKey ? SettingsModel.accessKey : "\u2014"
                text: SettingsModel.expired ? L10n.tr.subscriptionExpiredStatus : SettingsModel.timeLeftText
                expired: SettingsModel.expired
                copyable: SettingsModel.hasAccessKey
                onCopyRequested: root.copySettingValue()
            }

            Item { width: 1; height: NorvaSpacing.lg }

            // General settings.
            NorvaText {
                text: L10n.tr.generalSettings
                heading: true
                textStyle: NorvaTypography.smallStrong
                color: NorvaColors.textSecondary
            }
            Item { width: 1; height: NorvaSpacing.xs }
            Column {
                width: parent.width
                spacing: NorvaSpacing.xs
                ChevronRow {
                    objectName: "dnsServerRow"
                    width: parent.width
                    title: L10n.tr.dnsServerLabel
                    value: SettingsModel.dnsAddress
                    onTapped: root.pickDnsOption()
                }
                ChevronRow {
                    objectName: "networkStackRow"
                    width: parent.width
                    title: L10n.tr.networkStack
                    value: SettingsModel.networkStackName
                    onTapped: root.pickNetworkStack()
                }
                ChevronRow {
                    objectName: "languageRow"
                    width: parent.width
                    title: L10n.tr.language
                    value: L10n.languageLabel
                    onTapped: root.pickLanguage()
                }
            }

            Item { width: 1; height: NorvaSpacing.lg }

            // About.
            NorvaText {
                text: L10n.tr.about
                heading: true
                textStyle: NorvaTypography.smallStrong
                color: NorvaColors.textSecondary
            }
            Item { width: 1; height: NorvaSpacing.xs }
            Repeater {
                model: [
                    { name: "privacyPolicyRow", label: L10n.tr.privacyPolicyLink },
                    { name: "telegramBotRow", label: L10n.tr.telegramBot },
                    { name: "supportRow", label: L10n.tr.supportAction }
                ]
                delegate: Item {
                    id: linkRow
                    required property var modelData
                    required property int index
                    objectName: modelData.name
                    width: parent ? parent.width : 0
                    height: Math.max(linkLabel.implicitHeight, 24) + 2 * NorvaSpacing.xs
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Link
                    Accessible.ignored: !visible
                    Accessible.name: modelData.label
                    Accessible.onPressAction: activate()
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            event.accepted = true
                            linkRow.activate()
                        }
                    }
                    function activate() {
                        if (index === 0)
                            SettingsModel.openPrivacyPolicy()
                        else if (index === 1)
                            SettingsModel.openTelegramBot()
                        else
                            Support.showSupportDialog("settings")
                    }
                    NorvaText {
                        id: linkLabel
                        anchors.left: parent.left
                        anchors.right: linkIcon.left
                        anchors.rightMargin: NorvaSpacing.xs
                        anchors.verticalCenter: parent.verticalCenter
                        text: linkRow.modelData.label
                        textStyle: NorvaTypography.body
                        color: linkRow.activeFocus ? NorvaColors.primaryLight : NorvaColors.textPrimary
                        elide: Text.ElideRight
                    }
                    SvgIcon {
                        id: linkIcon
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        assetPath: "assets/icons/external_link.svg"
                        size: 24
                        color: NorvaColors.textSecondary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: linkRow.activate()
                    }
                }
            }

            Item { width: 1; height: NorvaSpacing.lg }

            // Log management.
            NorvaText {
                text: L10n.tr.logManagement
                heading: true
                textStyle: NorvaTypography.smallStrong
                color: NorvaColors.textSecondary
            }
            Item { width: 1; height: NorvaSpacing.xs }
            Row {
                width: parent.width
                spacing: NorvaSpacing.sm
                NorvaButton {
                    objectName: "clearLogsButton"
                    width: (parent.width - parent.spacing) / 2
                    type: NorvaButton.Secondary
                    label: L10n.tr.clear
                    onClicked: root.clearLogs()
                }
                NorvaButton {
                    objectName: "sendLogsButton"
                    width: (parent.width - parent.spacing) / 2
                    type: NorvaButton.Primary
                    label: L10n.tr.send
                    onClicked: root.exportLogs()
                }
            }

            Item { width: 1; height: NorvaSpacing.lg }

            NorvaButton {
                objectName: "signOutButton"
                width: parent.width
                type: NorvaButton.Tertiary
                label: L10n.tr.signOutOfAccount
                onClicked: root.confirmSignOut()
            }
        }

        Column {
            id: versions
            x: NorvaSpacing.md
            y: body.contentHeight - NorvaSpacing.md - implicitHeight
            width: body.width - 2 * NorvaSpacing.md

            NorvaText {
                objectName: "appVersionLine"
                heard: true
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: SettingsModel.appVersion.length > 0 ? L10n.tr.appVersion(SettingsModel.appVersion) : ""
                textStyle: NorvaTypography.body
                color: NorvaColors.textSecondary
            }
            NorvaText {
                objectName: "coreVersionLine"
                heard: true
                width: parent.width
                visible: SettingsModel.coreVersionLabel.length > 0
                horizontalAlignment: Text.AlignHCenter
                text: SettingsModel.coreVersionLabel
                textStyle: NorvaTypography.body
                color: NorvaColors.textSecondary
            }
        }
    }
}
