/*
 * Defines, once for the program, the category declared in the header.
 */
#include "update/update_logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcUpdate, "norva.update")
} // namespace norva
