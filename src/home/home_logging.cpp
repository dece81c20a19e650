#include "home/home_logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcHome, "norva.home")
} // namespace norva
