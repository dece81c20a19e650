/*
 * Defines the logging category that the split-tunnel code writes its warnings to.
 */
#include "split_tunnel/split_tunnel_logging.h"

namespace norva {
Q_LOGGING_CATEGORY(lcSplitTunnel, "norva.split_tunnel")
} // namespace norva
