#include "shell/splash.h"

#include "core/async.h"
#include "core/qml_bridge.h"
#include "core/router.h"
#include "core/startup_providers.h"
#include "shell/shell_logging.h"

#include <QPointer>

namespace norva {

namespace {
QCoro::Task<> startTask(const StartupTask &task)
{
    // A task that throws before its first suspension fails like any other.
    co_await task();
}
} // namespace

const Provider<SplashTiming> splashTimingProvider("splashTimingProvider", [](Ref) {
    return SplashTiming{std::chrono::milliseconds(800), std::chrono::seconds(10), {}};
});

QCoro::Task<QString> runSplashStartup(ProviderContainer &container)
{
    const SplashTiming timing = container.read(splashTimingProvider);
    const StartupTask task = container.read(startupTaskProvider);
    // Both run at once: the task under its limit, and the minimum display.
    SharedCompletion<> limited = share(
        withTimeout(startTask(task), timing.timeout, QString::fromLatin1(kStartupTimeoutMessage)));
    SharedCompletion<> minimum = share(timing.wait ? timing.wait(timing.minDisplay)
                                                   : container.tasks().delay(timing.minDisplay));
    std::exception_ptr failure;
    try {
        auto outcome = limited.wait();
        co_await std::move(outcome);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure is acted on only once the minimum time is over too.
    auto shown = minimum.wait();
    co_await std::move(shown);
    if (isCancellation(failure))
        std::rethrow_exception(failure); // the container went: nothing failed, nowhere to lead
    if (failure) {
        qCWarning(lcShell).noquote() << "start-up failed:" << describeException(failure);
        co_return QStringLiteral("/retry");
    }
    co_return QStringLiteral("/home");
}

SplashStartup::SplashStartup(QObject *parent) : QObject(parent) {}

void SplashStartup::runStartup()
{
    ProviderContainer *container = qmlContainer();
    if (m_started || !container)
        return;
    m_started = true;
    QPointer<SplashStartup> self(this);
    // The splash's page: when it is no longer on top, the screen is gone.
    const std::uint64_t page = container->read(routerProvider)->topPageKey();
    tasksOf(this).spawn(QStringLiteral("splash start-up"), [self, container, page]() -> QCoro::Task<> {
        std::weak_ptr<void> alive = container->aliveToken();
        auto run = runSplashStartup(*container);
        const QString target = co_await std::move(run);
        if (alive.expired())
            co_return;
        // Lead on from a turn of the event loop of its own, never from inside
        // the construction of the splash's view (a start-up that needs no
        // waiting ends right there).
        co_await container->tasks().delay(std::chrono::milliseconds(0));
        // The screen went away meanwhile: nothing to lead on from.
        if (!self || alive.expired())
            co_return;
        AppRouter *router = container->read(routerProvider);
        if (router->topPageKey() != page)
            co_return;
        router->go(target);
        if (self)
            Q_EMIT self->finished(target);
    });
}

} // namespace norva
