/*
 * Defines the category object that the header declares, so log rules can filter on its name.
 */
#include "settings/settings_logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcSettingsScreen, "norva.settings.screen")
} // namespace norva
