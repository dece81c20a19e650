#pragma once
// Logging category of the settings screens ("norva.settings.screen").

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcSettingsScreen)
} // namespace norva
