import QtQuick
import Norva
import Norva.Kit

// "/auth": the access-key form, the way to the Telegram sign-in and the
// privacy note. The sign-in itself is SignInForm's (C++); the router leaves
// this page by itself once the key is stored.
Rectangle {
    id: root
    objectName: "signInScreen"
    color: NorvaColors.background

    readonly property alias form: form

    // Whenever the page itself gets the keys (it is shown, the window is
    // activated), they go on to the key field, so typing needs no click or
    // Tab first.
    onActiveFocusChanged: {
        if (activeFocus)
            keyField.forceActiveFocus()
    }

    SignInForm {
        id: form
    }

    function submitAccessKey() {
        if (!form.loading)
            form.submit(keyField.text)
    }

    function openPrivacyPolicy() {
        Links.open(form.privacyUrl)
    }

    Item {
        id: safeArea
        anchors.fill: parent
        anchors.leftMargin: NorvaInsets.left + NorvaSpacing.md
        anchors.rightMargin: NorvaInsets.right + NorvaSpacing.md
        anchors.topMargin: NorvaInsets.top
        anchors.bottomMargin: NorvaInsets.bottom

        Column {
            id: upper
            width: parent.width

            Item { width: 1; height: 100 }
            NorvaLogo {
                objectName: "signInLogo"
                variant: NorvaLogo.Horizontal
                width: 167
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Item { width: 1; height: NorvaSpacing.xl }
            NorvaText {
                objectName: "signInTitle"
                width: Math.min(parent.width, 291)
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: NorvaTypography.headline
                text: L10n.tr.yourAccessKey
            }
            Item { width: 1; height: NorvaSpacing.xs }
            NorvaText {
                objectName: "signInHint"
                width: Math.min(parent.width, 291)
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: NorvaTypography.bodySecondary
                text: L10n.tr.accessKeyHint
            }
            Item { width: 1; height: NorvaSpacing.xl }
            AppTextField {
                id: keyField
                objectName: "accessKeyField"
                width: parent.width
                hint: L10n.tr.enterAccessKey
                obscure: true
                errorText: form.errorText
                focus: true
                onEdited: form.clearError()
                onSubmitted: root.submitAccessKey()
            }
            Item { width: 1; height: NorvaSpacing.sm }
            NorvaButton {
                objectName: "needHelpButton"
                width: parent.width
                type: NorvaButton.Tertiary
                label: L10n.tr.needHelpPrompt
                onClicked: Support.showSupportDialog("auth")
            }
        }

        Column {
            id: lower
            width: parent.width
            anchors.bottom: parent.bottom

            NorvaButton {
                objectName: "continueButton"
                width: parent.width
                label: L10n.tr.continueAction
                loading: form.loading
                onClicked: root.submitAccessKey()
            }
            Column {
                width: parent.width
                // Only while no on-screen keyboard covers the bottom.
                visible: NorvaInsets.bottom === 0

                Item { width: 1; height: NorvaSpacing.sm }
                NorvaButton {
                    objectName: "telegramSignInButton"
                    width: parent.width
                    type: NorvaButton.Secondary
                    label: L10n.tr.signInWithTelegram
                    leading: Component {
                        SvgIcon {
                            width: NorvaSpacing.iconSize
                            height: NorvaSpacing.iconSize
                            size: NorvaSpacing.iconSize
                            assetPath: "assets/icons/telegram.svg"
                            color: NorvaColors.white
                        }
                    }
                    onClicked: Router.pushFor("/telegram", undefined, function(result) {})
                }
                Item { width: 1; height: NorvaSpacing.sm }
                NorvaText {
                    id: privacyLine
                    objectName: "privacyLine"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textStyle: NorvaTypography.caption
                    color: NorvaColors.textSecondary
                    textFormat: Text.StyledText
                    linkColor: NorvaColors.primary
                    text: root.escaped(L10n.tr.bySigningInAgree)
                          + "<a href=\"privacy\">" + root.escaped(L10n.tr.privacyPolicy) + "</a>"
                    onLinkActivated: root.openPrivacyPolicy()

                    activeFocusOnTab: true
                    Keys.onReturnPressed: root.openPrivacyPolicy()
                    Keys.onEnterPressed: root.openPrivacyPolicy()
                    Keys.onSpacePressed: root.openPrivacyPolicy()
                    // A screen reader hears the sentence; its "Privacy
                    // Policy" words are the link inside it (Qt gives a text's
                    // links as its children), so the line is no link itself.
                    Accessible.role: Accessible.StaticText
                    Accessible.ignored: !visible
                    Accessible.name: L10n.tr.bySigningInAgree + L10n.tr.privacyPolicy
                    Accessible.onPressAction: root.openPrivacyPolicy()

                    HoverHandler {
                        cursorShape: privacyLine.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -2
                        visible: privacyLine.activeFocus
                        color: NorvaColors.transparent
                        border.width: NorvaSpacing.hairline
                        border.color: NorvaColors.outlineFocused
                        radius: NorvaRadii.xs
                    }
                }
            }
            Item { width: 1; height: NorvaSpacing.xs }
        }
    }

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
}
