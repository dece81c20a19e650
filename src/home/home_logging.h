#pragma once
// Logging category of the home screen ("norva.home").

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcHome)
} // namespace norva
