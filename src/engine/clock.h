#pragma once
// clockProvider: the one source of the current time for the connection
// controller and the uptime display. Tests replace it with a clock they move.

#include "core/provider.h"

#include <QDateTime>

#include <functional>

namespace norva {

using Clock = std::function<QDateTime()>;

// The system clock's local "now" unless overridden.
extern const Provider<Clock> clockProvider;

} // namespace norva
