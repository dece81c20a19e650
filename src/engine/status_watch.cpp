#include "engine/status_watch.h"

#include "core/async.h"
#include "engine/vpn_engine.h"

#include <QPointer>

namespace norva {

StatusWatch::StatusWatch(std::chrono::milliseconds pollInterval, std::chrono::milliseconds healthInterval, Tick poll,
                         Tick health, QObject *parent)
    : QObject(parent)
{
    m_pollTimer.setInterval(pollInterval);
    m_healthTimer.setInterval(healthInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, [this, poll = std::move(poll)]() {
        if (m_pollInFlight)
            return; // a slow status answer: do not pile up requests
        tasksOf(this).spawn(QStringLiteral("VPN status poll"), poll);
    });
    connect(&m_healthTimer, &QTimer::timeout, this, [this, health = std::move(health)]() {
        if (m_healthInFlight)
            return;
        tasksOf(this).spawn(QStringLiteral("VPN health check"), health);
    });
}

void StatusWatch::setMode(Mode mode)
{
    if (mode == Mode::poll) {
        if (!m_pollTimer.isActive())
            m_pollTimer.start();
    } else {
        m_pollTimer.stop();
    }
    if (mode == Mode::health) {
        if (!m_healthTimer.isActive())
            m_healthTimer.start();
    } else {
        m_healthTimer.stop();
    }
}

QCoro::Task<std::optional<VpnStatus>> StatusWatch::askStatus(std::shared_ptr<VpnEngine> engine, Mode forTick)
{
    QPointer<StatusWatch> self(this);
    bool &inFlight = forTick == Mode::health ? m_healthInFlight : m_pollInFlight;
    inFlight = true;
    std::optional<VpnStatus> status;
    try {
        status = co_await engine->answeredStatus();
    } catch (...) {
        // no answer: the next tick asks again
    }
    if (self)
        inFlight = false;
    co_return status;
}

} // namespace norva
