#pragma once
// Helpers shared by the tests.

#include "core/async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QString>

#include "support/event_wait.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace norva::test {

// Runs the event loop until `task` finishes and returns its result (or
// rethrows its failure). Fails with std::runtime_error after `limit`.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    struct State {
        bool done = false;
        std::optional<detail::StoredT<T>> value;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> task, std::shared_ptr<State> state) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                state->value.emplace();
            } else {
                state->value.emplace(co_await task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }(std::move(task), state);

    QElapsedTimer clock;
    clock.start();
    while (!state->done && clock.elapsed() < limit.count())
        waitForEvents(std::chrono::milliseconds(20));
    if (!state->done)
        throw std::runtime_error("task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Runs the event loop for `duration`. Kept for code under test that is
// itself about time; tests wait for a condition instead (QTRY_*,
// QTest::qWaitFor, a QSignalSpy, flushEvents()).
void spin(std::chrono::milliseconds duration);

// Runs the event loop until a queued call posted now has run `rounds`
// times in a row, each posted from the last: everything already queued, and
// what that queues in turn up to `rounds` deep, has been handled. The
// positive marker for "this did not happen" checks of work that runs on the
// event loop.
void flushEvents(int rounds = 3);

// The name of a value of a Q_ENUM/Q_ENUM_NS type ("connected" for
// VpnZorudirionState::connected), and the value of a name; an unknown name
// throws std::invalid_argument.
template<typename E>
QString enumKey(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

template<typename E>
E enumNamed(const QString &name)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<E>().keyToValue(name.toLatin1().constData(), &ok);
    if (!ok)
        throw std::invalid_argument("unknown value " + name.toStdString());
    return static_cast<E>(value);
}

} // namespace norva::test
