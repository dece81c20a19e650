import QtQuick
import Norva
import Norva.Kit

// The support dialog's content: the intro, the Telegram contact (its handle),
// the e-mail contact and the topics. Tapping a contact opens it and leaves
// the dialog open. `source` tells where the dialog was opened ("settings",
// "auth", or "" for none); it goes along as the Telegram start value.
Column {
    id: root
    objectName: "supportDialogBody"
    property string source

    width: parent ? parent.width : 430
    padding: NorvaSpacing.md
    topPadding: 0
    spacing: NorvaSpacing.sm

    NorvaText {
        width: parent.width - 2 * NorvaSpacing.md
        wrapMode: Text.Wrap
        text: L10n.tr.supportTeamIntro
        heard: true
        textStyle: NorvaTypography.body
        color: NorvaColors.textPrimary
    }
    SupportLinkRow {
        objectName: "supportTelegram"
        width: parent.width - 2 * NorvaSpacing.md
        iconAsset: "assets/icons/send.svg"
        text: SettingsModel.supportHandle
        onTapped: SettingsModel.openSupportTelegram(root.source)
    }
    SupportLinkRow {
        objectName: "supportEmail"
        width: parent.width - 2 * NorvaSpacing.md
        iconAsset: "assets/icons/mail.svg"
        text: SettingsModel.supportEmail
        onTapped: SettingsModel.openSupportMail()
    }
    NorvaText {
        width: parent.width - 2 * NorvaSpacing.md
        wrapMode: Text.Wrap
        text: L10n.tr.supportTopics
        textStyle: NorvaTypography.body
        color: NorvaColors.textSecondary
    }
}
