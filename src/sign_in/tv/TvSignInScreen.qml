import QtQuick
import Norva
import Norva.Kit

// The TV layout's "/auth": on the left the access-key form, on the right the
// QR code of the Telegram login link (a spinner until the link is known).
// The Telegram flow starts after the first frame with a link callback that
// keeps the link for the code instead of opening it (TelegramAuth.deepLink).
// While the code is read a waiting panel shows (not dismissible; "Enter access key" closes it); a
// failed run shows an error panel whose "Try again" starts a new run.
FocusScope {
    id: screen
    objectName: "tvSignInScreen"

    readonly property int authState: TelegramAuth.state
    property var waitingPanel: null
    property var errorPanel: null

    SignInForm {
        id: form
    }

    // A run whose login link is kept for the QR code instead of opened.
    function startTelegram() {
        TelegramAuth.startKeepingLink()
    }

    // Starts the run on a later turn of the event loop, once the screen is
    // built; it does not fire once the screen is gone.
    Timer {
        id: telegramStart
        interval: 0
        onTriggered: screen.startTelegram()
    }

    function submit() {
        if (!form.loading)
            form.submit(keyField.text)
    }

    function closeWaiting() {
        if (waitingPanel)
            NorvaDialogs.closeDialog(waitingPanel, undefined)
        waitingPanel = null
    }

    function closeError() {
        if (errorPanel)
            NorvaDialogs.closeDialog(errorPanel, undefined)
        errorPanel = null
    }

    function follow(state) {
        if (state === TelegramSignIn.TelegramAuthState.validating) {
            if (!waitingPanel)
                waitingPanel = NorvaDialogs.showModalDialog(waitingComponent, {}, false,
                                                            () => { screen.waitingPanel = null })
        } else if (state === TelegramSignIn.TelegramAuthState.success) {
            closeWaiting()
            closeError()
        } else if (state === TelegramSignIn.TelegramAuthState.error) {
            closeWaiting()
            if (!errorPanel)
                errorPanel = NorvaDialogs.showModalDialog(errorComponent, {}, true,
                                                          () => { screen.errorPanel = null })
        }
    }

    onAuthStateChanged: follow(authState)
    Component.onCompleted: telegramStart.start()
    Component.onDestruction: {
        closeWaiting()
        closeError()
    }

    Rectangle {
        anchors.fill: parent
        color: NorvaColors.background
    }

    Item {
        id: left
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width / 2

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * NorvaSpacing.xl, 480)
            spacing: NorvaSpacing.md

            NorvaText {
                objectName: "tvSignInTitle"
                heading: true
                width: parent.width
                wrapMode: Text.Wrap
                text: L10n.tr.scanQrToSignIn
                textStyle: NorvaTypography.display
            }
            NorvaText {
                width: parent.width
                wrapMode: Text.Wrap
                text: L10n.tr.pressAnyButtonForKey
                heard: true
                textStyle: NorvaTypography.bodySecondary
            }
            TvTextField {
                id: keyField
                objectName: "tvAccessKeyField"
                width: parent.width
                hint: L10n.tr.accessKey
                errorText: form.errorText
                autofocus: true
                onEdited: form.clearError()
                onSubmitted: screen.submit()
            }
            TvButton {
                objectName: "tvSignInButton"
                type: TvButton.Secondary
                label: L10n.tr.signIn
                loading: form.loading
                onPressed: screen.submit()
            }
        }
    }

    Item {
        anchors.left: left.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Rectangle {
            objectName: "tvSignInQrBox"
            anchors.centerIn: parent
            width: 250
            height: 250
            radius: NorvaRadii.lg
            color: NorvaColors.white

            QrCodeView {
                anchors.centerIn: parent
                visible: TelegramAuth.deepLink.length > 0
                text: TelegramAuth.deepLink
                size: 226
            }
            Spinner {
                objectName: "tvSignInQrSpinner"
                anchors.centerIn: parent
                size: 24
                visible: TelegramAuth.deepLink.length === 0
                running: visible
            }
        }
    }

    Component {
        id: waitingComponent
        MessagePanel {
            objectName: "tvReadingCodePanel"
            title: L10n.tr.readingCode
            message: L10n.tr.codeWaitHint
            primaryLabel: L10n.tr.enterAccessKeyAction
            primaryAction: NorvaDialogs.popRoute
            primaryAutofocus: true
        }
    }

    Component {
        id: errorComponent
        MessagePanel {
            objectName: "tvSignInErrorPanel"
            iconAsset: "assets/icons/auth_error.svg"
            title: L10n.tr.couldNotSignIn
            message: L10n.tr.checkAccessKeyAndRetry
            primaryLabel: L10n.tr.tryAgain
            primaryAction: function () {
                NorvaDialogs.popRoute()
                screen.startTelegram()
            }
            primaryAutofocus: true
        }
    }
}
