import QtQuick
import Norva
import Norva.Kit

// The warning that enabled rule-sets are not on disk yet, with a retry. It
// has no condition of its own: the screen that shows it decides when.
// `status` is a RuleSets.RuleSetsStatus.
Rectangle {
    id: root
    property int status: RuleSets.RuleSetsStatus.missing
    signal retry()

    readonly property bool downloading: status === RuleSets.RuleSetsStatus.downloading

    implicitWidth: 398
    implicitHeight: column.implicitHeight + 2 * NorvaSpacing.md
    radius: NorvaRadii.md
    color: NorvaColors.surface
    border.width: NorvaSpacing.hairline
    border.color: NorvaColors.outline

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: NorvaSpacing.md
        spacing: NorvaSpacing.xs
        NorvaText {
            objectName: "ruleSetsTitle"
            width: parent.width
            text: L10n.tr.ruleSetsNotDownloaded
            textStyle: NorvaTypography.heading
            wrapMode: Text.Wrap
        }
        NorvaText {
            width: parent.width
            text: L10n.tr.ruleSetsNotDownloadedWarning
            heard: true
            textStyle: NorvaTypography.body
            color: NorvaColors.textSecondary
            wrapMode: Text.Wrap
        }
        Item {
            width: parent.width
            height: retryButton.implicitHeight
            NorvaButton {
                id: retryButton
                objectName: "ruleSetsRetry"
                anchors.right: parent.right
                type: NorvaButton.Tertiary
                size: NorvaButton.Small
                label: root.downloading ? L10n.tr.downloading : L10n.tr.retry
                enabled: !root.downloading
                onClicked: root.retry()
            }
        }
    }
}
