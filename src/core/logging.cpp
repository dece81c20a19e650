/*
 * Defines the core area's logging categories, one for each declaration in the header; a second
 * definition elsewhere would clash when linking.
 */
#include "core/logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcAsync, "norva.async")
Q_LOGGING_CATEGORY(lcProviders, "norva.providers")
Q_LOGGING_CATEGORY(lcSettings, "norva.settings")
Q_LOGGING_CATEGORY(lcStartup, "norva.startup")
Q_LOGGING_CATEGORY(lcSplash, "norva.splash")
Q_LOGGING_CATEGORY(lcNavigation, "norva.navigation")
Q_LOGGING_CATEGORY(lcLinks, "norva.links")
Q_LOGGING_CATEGORY(lcL10n, "norva.l10n")
} // namespace norva
