#include "backend/backend_logging.h"

namespace norva {
// Request and response lines are debug messages, kept in the app log like
// every other line of the category.
Q_LOGGING_CATEGORY(lcBackend, "norva.backend")
Q_LOGGING_CATEGORY(lcAccount, "norva.account")
} // namespace norva
