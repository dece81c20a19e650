import QtQuick
import Norva
import Norva.Kit

NorvaText {
    textStyle: NorvaTypography.caption
    color: NorvaColors.textSecondary
}
