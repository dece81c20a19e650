#pragma once
// The installation's device id, kept in the settings (getOrCreateDeviceId).

#include "core/settings_keys.h"
#include <QCoro/QCoroTask>

#include <QString>

namespace norva {

class SettingsStore;

inline constexpr const char *kDeviceIdKey = settings_keys::deviceIdFallback.name;

// The installation's device id: read from the settings, or made on the first
// start as "<microseconds since the epoch>-<random non-negative number>" and
// stored. A stored value (even an empty one) is returned unchanged. A failed
// write of a new id fails the call.
QCoro::Task<QString> getOrCreateDeviceId(SettingsStore &settings);

} // namespace norva
