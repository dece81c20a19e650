#include "kit/kit_logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcUi, "norva.ui")
} // namespace norva
