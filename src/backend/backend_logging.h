#pragma once
// The logging category of the backend area ("norva.backend").

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcBackend)
} // namespace norva
