#pragma once
// Logging categories of the platform layers.

#include <QLoggingCategory>

namespace norva::platform {
Q_DECLARE_LOGGING_CATEGORY(lcDigest)   // "norva.platform.digest"
Q_DECLARE_LOGGING_CATEGORY(lcLauncher) // "norva.platform.updater": the installer's elevated launch
} // namespace norva::platform
