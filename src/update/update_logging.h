#pragma once
// Logging category of the updater: the offer, the installer and its dialog
// ("norva.update").

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
} // namespace norva
