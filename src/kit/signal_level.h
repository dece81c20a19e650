#pragma once
// How strong a signal the kit's bars show (SignalLevelIcon.level): a
// location's own level when no ping was measured, else the level of its
// best ping.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norva {

namespace signal_level {
Q_NAMESPACE
// Views name the values: SignalLevel.NorvaSignalLevel.high.
QML_NAMED_ELEMENT(SignalLevel)

// One, two or three lit bars.
enum class NorvaSignalLevel { low, mid, high };
Q_ENUM_NS(NorvaSignalLevel)
} // namespace signal_level
using signal_level::NorvaSignalLevel;

} // namespace norva
