import QtQuick
import Norva
import Norva.Kit

// "/telegram", pushed from the sign-in page: starts the Telegram sign-in
// after its first frame and shows the waiting card or the result. Leaving
// does not stop the flow: a later confirmation still signs the user in.
Rectangle {
    id: root
    objectName: "telegramSignInScreen"
    color: NorvaColors.background

    readonly property bool finished: TelegramAuth.state === TelegramSignIn.TelegramAuthState.success
                                     || TelegramAuth.state === TelegramSignIn.TelegramAuthState.error

    // After the first frame, as the page appears.
    Timer {
        interval: 0
        running: true
        onTriggered: TelegramAuth.restart()
    }

    TelegramLoginCard {
        objectName: "telegramLoginCard"
        anchors.fill: parent
        visible: !root.finished
        focus: visible
        onRetryRequested: TelegramAuth.restart()
        onBackRequested: Router.go("/auth")
    }

    TelegramLoginResult {
        objectName: "telegramLoginResult"
        anchors.fill: parent
        visible: root.finished
        focus: visible
        success: TelegramAuth.state === TelegramSignIn.TelegramAuthState.success
        needHelpOffered: true
        // Signed in by now: the router turns "/auth" into "/home".
        onPrimaryRequested: Router.go("/auth")
        onCloseRequested: Router.go("/auth")
        onNeedHelpRequested: Support.showSupportDialog("auth")
    }
}
