/*
 * Defines the two logging categories under their names, with default levels.
 */
#include "engine/engine_logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcEngine, "norva.engine")
Q_LOGGING_CATEGORY(lcBackendRetry, "norva.backend_retry")
} // namespace norva
