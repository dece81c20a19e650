import QtQuick
import Norva
import Norva.Kit

// The TV layout's restart prompt over ApplySplitChange: the question is a
// modal message panel ("Restart the tunnel?", "Cancel" or "Restart").
//
//     TvApplySplitChange { id: splitChange }
//     ... splitChange.apply(root)
ApplySplitChange {
    modal: true
    prompt: Component {
        MessagePanel {
            objectName: "restartTunnelPanel"
            iconAsset: "assets/icons/refresh.svg"
            title: L10n.tr.restartTunnelQuestion
            message: L10n.tr.settingsApplyAfterReconnect
            secondaryLabel: L10n.tr.cancel
            secondaryAction: NorvaDialogs.popWithFalse
            primaryLabel: L10n.tr.restart
            primaryAction: NorvaDialogs.popWithTrue
        }
    }
}
