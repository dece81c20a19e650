#include "backend/backend_logging.h"

namespace norva {
// Request and response lines are debug messages: off unless enabled.
Q_LOGGING_CATEGORY(lcBackend, "norva.backend", QtInfoMsg)
} // namespace norva
