#pragma once
// Logging category of the tunnel engine ("norva.engine").

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
} // namespace norva
