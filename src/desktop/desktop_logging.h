#pragma once
// Logging category of the window and the tray ("norva.desktop").

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
} // namespace norva
