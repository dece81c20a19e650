/*
 * Wraps the synchronous process list in a task that never suspends.
 */
#include "platform/running_processes.h"

namespace norva::platform {

QCoro::Task<QList<RunningProcess>> listRunningProcesses()
{
    co_return readRunningProcesses();
}

} // namespace norva::platform
