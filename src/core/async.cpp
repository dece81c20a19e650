/*
 * Implements scopes that end the waits of their coroutines, sleeps, and the reporting of failures
 * nobody awaits. A wait registers a closer in the scope's state and removes it when it ends;
 * closing the scope calls the closers that are left, which fail their waits so that the frames
 * unwind. Guards hold that state weakly, so they may outlive the scope.
 */
#include "core/async.h"

#include "core/core_logging.h"

#include <QCoro/QCoroTimer>

namespace norva {

namespace {
DetachedFailureHandler &failureHandler()
{
    static DetachedFailureHandler handler;
    return handler;
}

// Holds the task scope of a QObject as its child: children are destroyed
// after the object's QPointers turned null, so the coroutines that unwind
// when the scope closes see their owner gone.
class ScopeHolder : public QObject {
public:
    using QObject::QObject;
    TaskScope scope;
};

constexpr const char *kScopeHolderName = "norva-task-scope";
} // namespace

std::exception_ptr cancelledError()
{
    return std::make_exception_ptr(TaskCancelled());
}

bool ScopeGuard::isOpen() const
{
    // A state already freed counts as closed, and so does a default-made guard.
    const std::shared_ptr<State> state = m_state.lock();
    return state && !state->closed;
}

TaskScope::TaskScope() : m_state(std::make_shared<ScopeGuard::State>()) {}

TaskScope::~TaskScope()
{
    close();
}

void TaskScope::close()
{
    if (m_state->closed)
        return;
    // Set before the closers run: the frames they resume then see their guards false, and a new
    // wait they begin is ended at once by addCloser().
    m_state->closed = true;
    // Each closer resumes a waiting frame, which unwinds with TaskCancelled.
    const auto closers = std::exchange(m_state->closers, {});
    for (const auto &[id, closer] : closers)
        closer();
}

bool TaskScope::isClosed() const
{
    return m_state->closed;
}

std::uint64_t TaskScope::addCloser(ScopeGuard::State &state, std::function<void()> closer)
{
    if (state.closed) {
        closer();
        return 0;
    }
    // Ids start at 1, so the 0 returned for a closed scope matches no entry on removal.
    const std::uint64_t id = state.nextId++;
    state.closers.emplace(id, std::move(closer));
    return id;
}

void TaskScope::removeCloser(ScopeGuard::State &state, std::uint64_t id)
{
    state.closers.erase(id);
}

QCoro::Task<> ScopeGuard::delay(std::chrono::milliseconds duration) const
{
    SharedCompletion<> done;
    // The timer lives in this frame, so it goes too when a closing scope unwinds the wait.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [done]() mutable { done.complete(); });
    timer.start(duration);
    auto waiting = wait(done);
    co_await std::move(waiting);
}

QCoro::Task<> TaskScope::delay(std::chrono::milliseconds duration) const
{
    const ScopeGuard scope = guard();
    co_await scope.delay(duration);
}

QCoro::Task<> TaskScope::untilClosed() const
{
    // Held by this frame for as long as it waits: without a holder the completion would end its
    // waiter early.
    SharedCompletion<> never;
    auto waiting = run(never.wait());
    co_await std::move(waiting);
}

TaskScope &tasksOf(QObject *owner)
{
    const auto holders = owner->findChildren<QObject *>(QString::fromLatin1(kScopeHolderName),
                                                        Qt::FindDirectChildrenOnly);
    for (QObject *child : holders) {
        // Another child could carry the same name, so the type is checked as well.
        if (auto *holder = dynamic_cast<ScopeHolder *>(child))
            return holder->scope;
    }
    // Parented to the owner, which deletes it and thereby closes the scope.
    auto *holder = new ScopeHolder(owner);
    holder->setObjectName(QString::fromLatin1(kScopeHolderName));
    return holder->scope;
}

QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

void setDetachedFailureHandler(DetachedFailureHandler handler)
{
    failureHandler() = std::move(handler);
}

void reportDetachedFailure(const QString &what, const QString &error)
{
    if (const auto &handler = failureHandler()) {
        try {
            handler(what, error);
            return;
        } catch (...) {
            // fall through to the default log line
        }
    }
    qCWarning(lcCore).noquote() << what << "failed:" << error;
}

QString describeException(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("no error");
    try {
        // Rethrowing gives access to the type. TaskCancelled needs its own branch: it is no
        // std::exception and would read as an unknown error.
        std::rethrow_exception(error);
    } catch (const TaskCancelled &) {
        return QStringLiteral("cancelled");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const TaskCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace norva
