/*
 * Defines the logging categories that the header declares, one definition each.
 */
#include "platform/platform_logging.h"

namespace norva::platform {
Q_LOGGING_CATEGORY(lcDigest, "norva.platform.digest")
Q_LOGGING_CATEGORY(lcLauncher, "norva.platform.updater")
} // namespace norva::platform
