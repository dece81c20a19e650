#pragma once
// The logging categories of the backend area.

#include <QLoggingCategory>

namespace norva {
Q_DECLARE_LOGGING_CATEGORY(lcBackend) // "norva.backend": requests, relays, sign-in
Q_DECLARE_LOGGING_CATEGORY(lcAccount) // "norva.account": the subscription profile
} // namespace norva
