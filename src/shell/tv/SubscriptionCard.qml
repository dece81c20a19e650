import QtQuick
import Norva
import Norva.Kit

// The TV subscription page's card: the profile's name and whether the
// subscription is active; an active one also shows the next charge date.
// Solid when expired, a left-to-right gradient of two accents otherwise.
Rectangle {
    id: card
    objectName: "subscriptionCard"

    property string name
    property bool expired: false
    // "dd.MM.yyyy"
    property string expiresOn

    implicitWidth: 560
    implicitHeight: row.implicitHeight + 2 * NorvaSpacing.lg
    radius: NorvaRadii.lg
    color: NorvaColors.surface
    gradient: expired ? null : accents
    Accessible.role: Accessible.StaticText
    Accessible.name: name + ", " + status.text + (expired ? "" : ", " + L10n.tr.nextCharge + " " + expiresOn)

    Gradient {
        id: accents
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: NorvaColors.primaryDeep }
        GradientStop { position: 1; color: NorvaColors.primary }
    }

    Row {
        id: row
        x: NorvaSpacing.lg
        y: NorvaSpacing.lg
        width: card.width - 2 * NorvaSpacing.lg
        Column {
            width: row.width - (charge.visible ? charge.width : 0)
            NorvaText {
                objectName: "subscriptionName"
                width: parent.width
                elide: Text.ElideRight
                text: card.name
                textStyle: NorvaTypography.headline
            }
            NorvaText {
                id: status
                objectName: "subscriptionStatus"
                width: parent.width
                text: card.expired ? L10n.tr.subscriptionExpired : L10n.tr.activeSubscription
                textStyle: NorvaTypography.body
                color: card.expired ? NorvaColors.alert : NorvaColors.textPrimary
            }
        }
        Column {
            id: charge
            visible: !card.expired
            width: Math.max(chargeLabel.implicitWidth, chargeDate.implicitWidth)
            NorvaText {
                id: chargeLabel
                anchors.right: parent.right
                text: L10n.tr.nextCharge
                textStyle: NorvaTypography.caption
            }
            NorvaText {
                id: chargeDate
                objectName: "subscriptionNextCharge"
                anchors.right: parent.right
                text: card.expiresOn
                textStyle: NorvaTypography.heading
            }
        }
    }
}
