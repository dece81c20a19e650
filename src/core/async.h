#pragma once
// Small building blocks for coroutine code on the one event loop.
//
//  - SharedCompletion<T>: a result that any number of coroutines can await,
//    used to let callers join an operation that is already running.
//  - withTimeout(): waits for a task at most a given time; the task itself is
//    not cancelled and keeps running to its end.
//  - delay(): a coroutine-friendly sleep.
//  - spawnDetached(): the one way to start a task nobody awaits; every
//    exception is caught and logged so none reaches the event loop.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace norva {

// Thrown by withTimeout() when the awaited work did not finish in time.
class TimeoutException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
struct Unit {};

template<typename T>
using StoredT = std::conditional_t<std::is_void_v<T>, Unit, T>;
} // namespace detail

template<typename T = void>
class SharedCompletion {
    using Stored = detail::StoredT<T>;

    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // Holds a plain pointer: temporaries with destructors inside a co_await
    // expression are miscompiled by some GCC releases.
    struct Awaiter {
        State *state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

public:
    SharedCompletion() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }

    // Awaits the result; rethrows the failure. May be called any number of times.
    QCoro::Task<T> wait() const
    {
        auto state = m_state;
        co_await Awaiter{state.get()};
        if (state->error)
            std::rethrow_exception(state->error);
        // Copy explicitly: QCoro's Task moves from any lvalue handed to
        // co_return, and this value belongs to every waiter.
        if constexpr (!std::is_void_v<T>)
            co_return T(*state->value);
    }

    template<typename U = T>
        requires(!std::is_void_v<U>)
    void complete(U value)
    {
        if (m_state->done)
            return;
        m_state->value.emplace(std::move(value));
        finish();
    }

    template<typename U = T>
        requires std::is_void_v<U>
    void complete()
    {
        if (m_state->done)
            return;
        m_state->value.emplace();
        finish();
    }

    void fail(std::exception_ptr error)
    {
        if (m_state->done)
            return;
        m_state->error = std::move(error);
        finish();
    }

private:
    void finish()
    {
        auto state = m_state; // keeps the state alive while waiters run
        state->done = true;
        auto waiters = std::exchange(state->waiters, {});
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> m_state;
};

// Drives `task` to its end and settles `completion` with its outcome.
template<typename T>
QCoro::Task<> settle(QCoro::Task<T> task, SharedCompletion<T> completion)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            completion.complete();
        } else {
            completion.complete(co_await task);
        }
    } catch (...) {
        completion.fail(std::current_exception());
    }
}

// Turns a task into one whose result several callers can await.
template<typename T>
SharedCompletion<T> share(QCoro::Task<T> task)
{
    SharedCompletion<T> completion;
    settle(std::move(task), completion);
    return completion;
}

// Runs at most one operation at a time: callers that arrive while it runs
// join it; once it ends (with success or failure) the next call starts anew.
template<typename T = void>
class SingleFlight {
public:
    bool isRunning() const { return m_running.has_value(); }

    template<typename Start>
    QCoro::Task<T> run(Start start)
    {
        if (m_running)
            return m_running->wait();
        SharedCompletion<T> completion;
        m_running = completion;
        // drive() may finish (and forget m_running) before it returns.
        drive(start(), completion);
        return completion.wait();
    }

private:
    QCoro::Task<> drive(QCoro::Task<T> task, SharedCompletion<T> completion)
    {
        // `this` must outlive the operation; owners keep their SingleFlight
        // for as long as they can be called.
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                m_running.reset();
                completion.complete();
            } else {
                auto value = co_await task;
                m_running.reset();
                completion.complete(std::move(value));
            }
        } catch (...) {
            m_running.reset();
            completion.fail(std::current_exception());
        }
    }

    std::optional<SharedCompletion<T>> m_running;
};

QCoro::Task<> delay(std::chrono::milliseconds duration);

// Awaits `task` for at most `limit`. On time-out it throws TimeoutException
// with `message`; the task keeps running and its late result is dropped.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit, QString message)
{
    SharedCompletion<T> completion;
    settle(std::move(task), completion);
    if (!completion.isDone()) {
        auto guard = std::make_shared<QObject>();
        QTimer::singleShot(limit, guard.get(), [completion, message]() mutable {
            completion.fail(std::make_exception_ptr(TimeoutException(message.toStdString())));
        });
        if constexpr (std::is_void_v<T>) {
            co_await completion.wait();
            co_return;
        } else {
            co_return co_await completion.wait();
        }
    }
    co_return co_await completion.wait();
}

// Handler for failures of detached tasks: (what the task was, why it failed).
using DetachedFailureHandler = std::function<void(const QString &what, const QString &error)>;
void setDetachedFailureHandler(DetachedFailureHandler handler);
void reportDetachedFailure(const QString &what, const QString &error);

// Text of an exception for logs; "unknown error" for non-standard throws.
QString describeException(const std::exception_ptr &error);

// Starts `makeTask()` without awaiting it. Any exception is reported through
// the detached-failure handler (logged by default) and never escapes.
template<typename MakeTask>
void spawnDetached(QString what, MakeTask makeTask)
{
    [](QString what, MakeTask makeTask) -> QCoro::Task<> {
        try {
            co_await makeTask();
        } catch (...) {
            reportDetachedFailure(what, describeException(std::current_exception()));
        }
    }(std::move(what), std::move(makeTask));
}

} // namespace norva
