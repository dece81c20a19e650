#pragma once
// Logging categories of the core area. Every area declares its categories
// in its own `<area>_logging.h` and defines each exactly once in the
// matching .cpp; code logs only through them (docs/architecture.md).

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcAsync)      // "norva.async"
Q_DECLARE_LOGGING_CATEGORY(lcProviders)  // "norva.providers"
Q_DECLARE_LOGGING_CATEGORY(lcSettings)   // "norva.settings": the settings store
Q_DECLARE_LOGGING_CATEGORY(lcStartup)    // "norva.startup"
Q_DECLARE_LOGGING_CATEGORY(lcSplash)     // "norva.splash"
Q_DECLARE_LOGGING_CATEGORY(lcNavigation) // "norva.navigation": the router
Q_DECLARE_LOGGING_CATEGORY(lcLinks)      // "norva.links": links opened outside
Q_DECLARE_LOGGING_CATEGORY(lcL10n)       // "norva.l10n": the language choice
} // namespace norva
