#pragma once
// Small helpers shared by the benchmarks.

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <optional>
#include <vector>

namespace norva::bench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until `task` has its result (benchmarks only: no limit).
template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    [](QCoro::Task<T> task, std::optional<T> *out) -> QCoro::Task<> { out->emplace(co_await task); }(std::move(task),
                                                                                                     &result);
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return std::move(*result);
}

} // namespace norva::bench
