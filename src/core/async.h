#pragma once
// Small building blocks for coroutine code on the one event loop.
//
//  - SharedCompletion<T>: a result that any number of coroutines can await,
//    used to let callers join an operation that is already running. When
//    the last holder of an unsettled completion drops it, its waiters end
//    with TaskCancelled instead of waiting for ever.
//  - withTimeout(): waits for a task at most a given time; the task itself is
//    not cancelled and keeps running to its end.
//  - delay(): a coroutine-friendly sleep.
//  - TaskScope: owns the coroutines an object starts; when it closes (its
//    owner goes), what waits through it ends with TaskCancelled and its
//    guards turn false. tasksOf(object) is the scope of a QObject.
//  - spawnDetached(): starts a task nobody awaits for the whole process;
//    every exception is caught and logged so none reaches the event loop.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>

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

// Ends a coroutine whose owner went while it waited (TaskScope), or whose
// awaited completion was dropped unsettled. It is deliberately no
// std::exception: handlers for failures let it pass, so a cancelled
// operation unwinds without reporting or retrying anything.
struct TaskCancelled {};

std::exception_ptr cancelledError();

namespace detail {
struct Unit {};

template<typename T>
using StoredT = std::conditional_t<std::is_void_v<T>, Unit, T>;
} // namespace detail

template<typename T = void>
class SharedCompletion {
    using Stored = detail::StoredT<T>;

    // A coroutine waiting for the result; lives in the waiting frame.
    struct Waiter {
        std::coroutine_handle<> handle;
        bool abandoned = false;
    };

    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<Waiter *> waiters;

        State() = default;
        State(const State &) = delete;
        State &operator=(const State &) = delete;
        // Dropped unsettled: nothing can settle it any more, so the waiters
        // end (with TaskCancelled) rather than stay suspended for ever.
        ~State()
        {
            auto waiters = std::exchange(this->waiters, {});
            for (Waiter *waiter : waiters) {
                waiter->abandoned = true;
                waiter->handle.resume();
            }
        }
    };

    // Holds plain pointers: temporaries with destructors inside a co_await
    // expression are miscompiled by some GCC releases.
    struct Awaiter {
        State *state;
        Waiter *waiter;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h)
        {
            waiter->handle = h;
            state->waiters.push_back(waiter);
        }
        void await_resume() const noexcept {}
    };

public:
    SharedCompletion() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }

    // Awaits the result; rethrows the failure. May be called any number of
    // times. A waiter does not keep the completion alive: when every holder
    // drops it unsettled, the wait throws TaskCancelled.
    QCoro::Task<T> wait() const
    {
        std::shared_ptr<State> state = m_state;
        if (!state->done) {
            std::weak_ptr<State> weak = state;
            State *raw = state.get();
            state.reset();
            if (weak.expired())
                throw TaskCancelled();
            Waiter waiter;
            co_await Awaiter{raw, &waiter};
            if (waiter.abandoned)
                throw TaskCancelled();
            // finish() holds the state while it resumes its waiters.
            state = weak.lock();
        }
        if (state->error)
            std::rethrow_exception(state->error);
        // Copy explicitly: QCoro's Task moves from any lvalue handed to
        // co_return, and this value belongs to every waiter.
        if constexpr (!std::is_void_v<T>)
            co_return T(*state->value);
    }

    template<typename U = T>
    requires(!std::is_void_v<U>) void complete(U value)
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
        for (Waiter *waiter : waiters)
            waiter->handle.resume();
    }

    std::shared_ptr<State> m_state;
};

// Completes `completion` (with `value`, for a completion that carries one)
// on a later turn of the event loop, so that its waiters never resume inside
// the signal that calls this; not at all once `context` has gone (a null
// `context` never goes).
template<typename T, typename... Value>
void completeOnLaterTurn(const QObject *context, SharedCompletion<T> completion, Value... value)
{
    QTimer::singleShot(0, context, [completion, value...]() mutable { completion.complete(std::move(value)...); });
}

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
        // The flight (and its owner) may be gone when the operation ends.
        std::weak_ptr<int> alive = m_alive;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                if (!alive.expired())
                    m_running.reset();
                completion.complete();
            } else {
                auto value = co_await task;
                if (!alive.expired())
                    m_running.reset();
                completion.complete(std::move(value));
            }
        } catch (...) {
            if (!alive.expired())
                m_running.reset();
            completion.fail(std::current_exception());
        }
    }

    std::optional<SharedCompletion<T>> m_running;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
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

// A weak view of a TaskScope: true while the scope is open. A coroutine
// checks it after every co_await before it touches what its owner holds.
class ScopeGuard {
public:
    ScopeGuard() = default;
    bool isOpen() const;
    explicit operator bool() const { return isOpen(); }
    // Throws TaskCancelled once the scope has closed.
    void check() const
    {
        if (!isOpen())
            throw TaskCancelled();
    }

    // Awaits `completion`; closing the scope fails it with TaskCancelled
    // (at once when the scope is closed or gone already). For a wait whose
    // wake-ups the waiting frame holds itself (a timer, the signals of a
    // reply or socket it owns): nothing outside would end such a wait once
    // the owner has gone or the event loop has stopped, and the frame would
    // stay suspended, holding itself, for ever.
    template<typename T>
    QCoro::Task<T> wait(SharedCompletion<T> completion) const;

    // A sleep that ends early, with TaskCancelled, when the scope closes.
    QCoro::Task<> delay(std::chrono::milliseconds duration) const;

private:
    friend class TaskScope;
    struct State;
    explicit ScopeGuard(std::weak_ptr<State> state) : m_state(std::move(state)) {}
    std::weak_ptr<State> m_state;
};

struct ScopeGuard::State {
    bool closed = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> closers;
};

// Owns the coroutines an object (or the provider container) starts. Closing
// it (its destruction closes it) turns its guards false and ends every wait
// made through run(), delay() and untilClosed() at once with TaskCancelled,
// so the waiting frames unwind and free themselves; spawn() starts nothing
// on a closed scope. Close it before what the coroutines use goes away: a
// QObject takes tasksOf(this), which closes after the object's QPointers
// have turned null; a plain owner closes its scope first in its destructor.
class TaskScope {
public:
    TaskScope();
    ~TaskScope();
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;

    void close();
    bool isClosed() const;
    ScopeGuard guard() const { return ScopeGuard(m_state); }

    // Awaits `task`, or throws TaskCancelled as soon as the scope closes (the
    // task itself is left to end on its own and must check its guards).
    template<typename T>
    QCoro::Task<T> run(QCoro::Task<T> task) const
    {
        return runIn(m_state, std::move(task));
    }

    // A sleep that ends early, with TaskCancelled, when the scope closes.
    QCoro::Task<> delay(std::chrono::milliseconds duration) const;

    // Waits until the scope closes, then throws TaskCancelled: an operation
    // that has nothing to wait for yet stays pending without leaking.
    QCoro::Task<> untilClosed() const;

    // Starts `makeTask()` without awaiting it, owned by this scope: it is not
    // started once the scope is closed, and its frame is released when the
    // scope closes. Failures are reported like spawnDetached()'s;
    // a cancellation is not a failure and is dropped silently.
    template<typename MakeTask>
    void spawn(QString what, MakeTask makeTask) const;

private:
    // Works from the state alone: the scope itself may be gone by the time
    // the task it was given has run to its first wait.
    template<typename T>
    static QCoro::Task<T> runIn(std::shared_ptr<ScopeGuard::State> state, QCoro::Task<T> task)
    {
        SharedCompletion<T> outcome;
        settle(std::move(task), outcome);
        if (!outcome.isDone()) {
            const std::uint64_t id = addCloser(*state, [outcome]() mutable { outcome.fail(cancelledError()); });
            std::exception_ptr error;
            if constexpr (std::is_void_v<T>) {
                try {
                    co_await outcome.wait();
                } catch (...) {
                    error = std::current_exception();
                }
                removeCloser(*state, id);
                if (error)
                    std::rethrow_exception(error);
                co_return;
            } else {
                std::optional<T> value;
                try {
                    value.emplace(co_await outcome.wait());
                } catch (...) {
                    error = std::current_exception();
                }
                removeCloser(*state, id);
                if (error)
                    std::rethrow_exception(error);
                co_return T(std::move(*value));
            }
        }
        if constexpr (std::is_void_v<T>)
            co_await outcome.wait();
        else
            co_return co_await outcome.wait();
    }

    friend class ScopeGuard;
    static std::uint64_t addCloser(ScopeGuard::State &state, std::function<void()> closer);
    static void removeCloser(ScopeGuard::State &state, std::uint64_t id);

    std::shared_ptr<ScopeGuard::State> m_state;
};

template<typename T>
QCoro::Task<T> ScopeGuard::wait(SharedCompletion<T> completion) const
{
    // Held weakly: the wait does not keep a closed scope's state alive.
    std::weak_ptr<State> weak = m_state;
    std::uint64_t id = 0;
    if (const std::shared_ptr<State> state = weak.lock())
        id = TaskScope::addCloser(*state, [completion]() mutable { completion.fail(cancelledError()); });
    else
        completion.fail(cancelledError());
    std::exception_ptr error;
    std::optional<detail::StoredT<T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await completion.wait();
            value.emplace();
        } else {
            value.emplace(co_await completion.wait());
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (const std::shared_ptr<State> state = weak.lock())
        TaskScope::removeCloser(*state, id);
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        co_return T(std::move(*value));
}

// The scope of the coroutines `owner` starts, made on first use. It closes
// when the owner is destroyed, after the owner's QPointers turned null.
TaskScope &tasksOf(QObject *owner);

// Handler for failures of detached tasks: (what the task was, why it failed).
using DetachedFailureHandler = std::function<void(const QString &what, const QString &error)>;
void setDetachedFailureHandler(DetachedFailureHandler handler);
void reportDetachedFailure(const QString &what, const QString &error);

// Text of an exception for logs; "unknown error" for non-standard throws.
QString describeException(const std::exception_ptr &error);

// True when `error` is a TaskCancelled: the owner went, which is no failure
// to log, show or report.
bool isCancellation(const std::exception_ptr &error);

// Starts `makeTask()` without awaiting it. Any exception is reported through
// the detached-failure handler (logged by default) and never escapes. For
// work that lives as long as the process; an object's work goes through its
// TaskScope (tasksOf(this).spawn(...)) instead.
template<typename MakeTask>
void spawnDetached(QString what, MakeTask makeTask)
{
    [](QString what, MakeTask makeTask) -> QCoro::Task<> {
        try {
            co_await makeTask();
        } catch (const TaskCancelled &) {
            // ended by its owner: nothing to report
        } catch (...) {
            reportDetachedFailure(what, describeException(std::current_exception()));
        }
    }(std::move(what), std::move(makeTask));
}

template<typename MakeTask>
void TaskScope::spawn(QString what, MakeTask makeTask) const
{
    if (m_state->closed)
        return;
    // The task may end the scope's owner before its first wait.
    std::shared_ptr<ScopeGuard::State> state = m_state;
    // The closure must live as long as the task it made (a lambda coroutine
    // reads its captures from it), which may be longer than the scope.
    QCoro::Task<> task = [](MakeTask makeTask) -> QCoro::Task<> { co_await makeTask(); }(std::move(makeTask));
    [](QCoro::Task<> owned, QString what) -> QCoro::Task<> {
        try {
            co_await std::move(owned);
        } catch (const TaskCancelled &) {
            // the owner went: nothing to report
        } catch (...) {
            reportDetachedFailure(what, describeException(std::current_exception()));
        }
    }(runIn(std::move(state), std::move(task)), std::move(what));
}

} // namespace norva
