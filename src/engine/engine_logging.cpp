#include "engine/engine_logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcEngine, "norva.engine")
} // namespace norva
