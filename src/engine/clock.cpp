/*
 * Defines the default clock, which reads the system time anew on each call.
 */
#include "engine/clock.h"

namespace norva {

const Provider<Clock> clockProvider("clockProvider",
                                    [](Ref) -> Clock { return []() { return QDateTime::currentDateTime(); }; });

} // namespace norva
