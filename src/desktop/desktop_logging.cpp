/*
 * Defines the logging category that filter rules address as norva.desktop.
 */
#include "desktop/desktop_logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcDesktop, "norva.desktop")
} // namespace norva
