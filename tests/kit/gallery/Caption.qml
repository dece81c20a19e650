import QtQuick
import Norva

NorvaText {
    textStyle: NorvaTypography.caption
    color: NorvaColors.textSecondary
}
