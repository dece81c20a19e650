/*
 * Holds one process-wide factor in an atomic, so it can be set and read from different threads
 * without a lock.
 */
#include "kit/motion.h"

#include <algorithm>
#include <atomic>

namespace norva {

namespace {
std::atomic<double> g_scale{1.0};
} // namespace

void Motion::setScale(double scale)
{
    g_scale.store(std::max(0.0, scale));
}

double Motion::scale()
{
    return g_scale.load();
}

} // namespace norva
