/*
 * Runs the retry in a task of the container, since the refresh suspends and retry() itself must
 * return at once. Both the container and the button's object can go away during that wait, so each
 * is checked before it is used again.
 */
#include "shell/backend_retry.h"

#include "backend/endpoint_actualizer.h"
#include "backend/subscription_profile.h"
#include "core/async.h"
#include "core/qml_bridge.h"
#include "engine/server_locations.h"
#include "shell/shell_logging.h"

#include <QPointer>

namespace norva {

QCoro::Task<> retryUnreachableBackend(ProviderContainer &container)
{
    // Taken before the first suspension: `container` is a plain reference and cannot tell by
    // itself that its object is gone.
    std::weak_ptr<void> alive = container.aliveToken();
    const auto actualizer = container.read(endpointActualizerProvider);
    try {
        auto refresh = actualizer->actualize(true);
        const bool reached = co_await std::move(refresh);
        qCInfo(lcShell) << "forced refresh ended; API reached:" << reached;
    } catch (...) {
        // Not shown: the reloads below run all the same.
        if (!isCancellation(std::current_exception()))
            qCWarning(lcShell).noquote() << "forced refresh failed:" << describeException(std::current_exception());
    }
    if (alive.expired())
        co_return;
    container.invalidate(subscriptionProfileProvider);
    container.invalidate(locationsProvider);
}

BackendRetry::BackendRetry(QObject *parent) : QObject(parent) {}

void BackendRetry::retry()
{
    ProviderContainer *container = qmlContainer();
    if (!container)
        return;
    QPointer<BackendRetry> self(this);
    // Counts overlapping presses, so `running` changes only at the ends: two presses take the
    // count through 1, 2, 1, 0 and emit runningChanged() twice, but retried() once for each.
    if (++m_running == 1)
        Q_EMIT runningChanged();
    container->tasks().spawn(QStringLiteral("retry after the backend was unreachable"),
                             [self, container]() -> QCoro::Task<> {
                                 auto run = retryUnreachableBackend(*container);
                                 co_await std::move(run);
                                 if (!self)
                                     co_return;
                                 if (--self->m_running == 0)
                                     Q_EMIT self->runningChanged();
                                 Q_EMIT self->retried();
                             });
}

} // namespace norva
