#pragma once
// Logging categories of the engine area.

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcEngine)       // "norva.engine": the tunnel, the controller, locations
Q_DECLARE_LOGGING_CATEGORY(lcBackendRetry) // "norva.backend_retry": the retry after the backend is back
} // namespace norva
