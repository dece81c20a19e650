/*
 * Turns connection states into an address to show. The provider at the end forwards each real
 * change of the controller's state to the notifier, which either spawns a lookup or clears the
 * address. Lookups overlap freely: they share only the generation counter, and whoever raised it
 * last owns the right to write the address.
 */
#include "home/exit_ip.h"

#include "backend/remote_config.h"
#include "core/async.h"
#include "engine/vpn_zorudirion_controller.h"
#include "home/home_logging.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace norva {

namespace {

constexpr std::chrono::milliseconds kFirstWait{800};
constexpr std::chrono::milliseconds kFirstBackoff{500};
constexpr std::chrono::milliseconds kMaxBackoff{8000};
// With the backoff doubling from 500 ms and capped at 8000 ms, eight failures spend 39.5 s in
// backoff waits, plus the first 800 ms and the time of the requests.
constexpr int kMaxTries = 8;

} // namespace

const Provider<std::shared_ptr<IpLookupService>> ipLookupProvider("ipLookupProvider",
                                                                  [](Ref) -> std::shared_ptr<IpLookupService> {
                                                                      return std::make_shared<HttpIpLookupService>();
                                                                  });

// The container is kept by reference and must outlive the notifier.
ExitIpNotifier::ExitIpNotifier(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container),
      m_delay([this](std::chrono::milliseconds ms) { return tasksOf(this).delay(ms); })
{
}

void ExitIpNotifier::setAddress(std::optional<QString> address)
{
    if (address == m_address)
        return;
    m_address = std::move(address);
    Q_EMIT addressChanged();
}

void ExitIpNotifier::onZorudirionState(VpnZorudirionState state)
{
    if (state == VpnZorudirionState::connected) {
        QPointer<ExitIpNotifier> self(this);
        tasksOf(this).spawn(QStringLiteral("exit IP lookup"), [self]() -> QCoro::Task<> {
            if (self)
                co_await self->refreshExitIp();
        });
        return;
    }
    // Raising the generation is what stops a running lookup; without it, a late answer would put
    // back the address cleared here.
    ++m_generation;
    setAddress(std::nullopt);
}

QCoro::Task<> ExitIpNotifier::refreshExitIp()
{
    QPointer<ExitIpNotifier> self(this);
    const quint64 mine = ++m_generation;
    // The service, URL and delay are copied into the frame before the first wait, as the notifier
    // may be gone after it. A configuration change therefore reaches the next lookup, not this
    // one.
    std::shared_ptr<IpLookupService> lookup = m_container.read(ipLookupProvider);
    const QString url = m_container.read(remoteConfigProvider)->state().ipServiceUrl;
    const Delay wait = m_delay;

    co_await wait(kFirstWait);
    std::chrono::milliseconds backoff = kFirstBackoff;
    for (int tries = 0; tries < kMaxTries; ++tries) {
        if (!self || self->m_generation != mine)
            co_return;
        const std::optional<QString> address = co_await lookupPublicIp(tasksOf(this).guard(), *lookup, url);
        if (!self || self->m_generation != mine)
            co_return; // overtaken: the result is dropped
        if (address) {
            self->setAddress(address);
            co_return;
        }
        co_await wait(backoff);
        backoff = std::min(backoff * 2, kMaxBackoff);
    }
}

const NotifierProvider<ExitIpNotifier> exitIpProvider("exitIpProvider", [](Ref ref) {
    auto notifier = std::make_unique<ExitIpNotifier>(ref.container());
    QPointer<ExitIpNotifier> target(notifier.get());
    auto last = std::make_shared<VpnZorudirionState>(ref.read(vpnZorudirionProvider)->state());
    // A tunnel that was already up when this was made (adopted at start-up,
    // before the home screen asked for the address) is looked up too, on
    // the next turn of the loop, unless a change has come first.
    if (*last == VpnZorudirionState::connected) {
        // Generation 0 means that neither a lookup nor a clear has happened yet, as both raise it.
        QTimer::singleShot(0, notifier.get(), [target]() {
            if (target && target->generation() == 0)
                target->onZorudirionState(VpnZorudirionState::connected);
        });
    }
    ref.listen(vpnZorudirionProvider, [target, last](VpnZorudirionController *controller) {
        // A notification that leaves the state as it was is skipped; a repeated connected would
        // otherwise restart the lookup and its backoff.
        if (!target || !controller || controller->state() == *last)
            return;
        *last = controller->state();
        target->onZorudirionState(*last);
    });
    return notifier;
});

} // namespace norva
