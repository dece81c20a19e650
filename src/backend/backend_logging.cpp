#include "backend/backend_logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcBackend, "norva.backend")
} // namespace norva
