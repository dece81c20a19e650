#include "core/logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcAsync, "norva.async")
Q_LOGGING_CATEGORY(lcProviders, "norva.providers")
Q_LOGGING_CATEGORY(lcSettings, "norva.settings")
Q_LOGGING_CATEGORY(lcStartup, "norva.startup")
} // namespace norva
