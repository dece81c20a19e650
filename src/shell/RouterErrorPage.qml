import QtQuick
import Norva
import Norva.Kit

// Shown when a navigation failed (a redirect loop, an unknown path). The
// router's developer detail goes to the log; the page says what happened in
// the user's language.
Rectangle {
    id: page
    objectName: "routerErrorPage"
    // The router's errorKind (RouterErrors.RouterErrorKind).
    property int errorKind: RouterErrors.RouterErrorKind.notFound

    color: NorvaColors.background

    Column {
        anchors.centerIn: parent
        width: parent.width - 2 * NorvaSpacing.lg
        spacing: NorvaSpacing.md
        NorvaText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.tr.somethingWentWrong
            heading: true
            textStyle: NorvaTypography.headline
        }
        NorvaText {
            objectName: "routerErrorMessage"
            heard: true
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.errorKind === RouterErrors.RouterErrorKind.redirectLoop ? L10n.tr.pageRedirectLoop : L10n.tr.pageNotFound
            textStyle: NorvaTypography.bodySecondary
        }
    }
}
