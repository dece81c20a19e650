#pragma once
// Logging category of split tunnelling ("norva.split_tunnel").

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcSplitTunnel)
} // namespace norva
