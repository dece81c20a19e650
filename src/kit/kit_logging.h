#pragma once
// Logging category of the theme and UI kit.

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcUi)
} // namespace norva
