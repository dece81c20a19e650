/*
 * Measures how long the current connection has lasted and formats it. follow() sets the start time
 * and watch() hands out tokens; both go through updateTimer(), which decides whether the timer
 * runs, and then tick(), which reads the clock and signals a changed value.
 */
#include "home/zorudirion_uptime.h"

#include "engine/vpn_zorudirion_controller.h"

#include <QPointer>

namespace norva {

QString formatUptime(std::chrono::microseconds duration)
{
    using namespace std::chrono;
    if (duration.count() < 0)
        duration = microseconds(0);
    // 3725 s gives 1 hour, 62 - 60 = 2 minutes and 3725 - 3720 = 5 seconds: "01:02:05". Fractions
    // of a second are cut off.
    const qint64 totalSeconds = duration_cast<seconds>(duration).count();
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = totalSeconds / 60 - 60 * hours;
    const qint64 secs = totalSeconds - 60 * (totalSeconds / 60);
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return two(hours) + u':' + two(minutes) + u':' + two(secs);
}

ZorudirionUptime::ZorudirionUptime(Clock clock, QObject *parent) : QObject(parent), m_clock(std::move(clock))
{
    m_timer.setInterval(std::chrono::seconds(1));
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ZorudirionUptime::tick);
}

std::chrono::microseconds ZorudirionUptime::elapsed() const
{
    if (!m_connectedAt)
        return std::chrono::microseconds(0);
    const qint64 ms = m_connectedAt->msecsTo(m_clock());
    return std::chrono::microseconds(ms > 0 ? ms * 1000 : 0);
}

void ZorudirionUptime::follow(std::optional<QDateTime> connectedAt)
{
    m_connectedAt = std::move(connectedAt);
    m_timer.stop(); // a new count: the next tick is a full second from now
    updateTimer();
    tick();
}

void ZorudirionUptime::tick()
{
    const auto value = elapsed();
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT uptimeChanged();
}

std::shared_ptr<void> ZorudirionUptime::watch()
{
    ++m_watchers;
    updateTimer();
    // With no watcher the value stays at its last reading, so a new one brings it up to date at
    // once.
    tick();
    QPointer<ZorudirionUptime> self(this);
    // The token holds a null pointer; shared_ptr still runs the deleter when the last copy goes.
    // The QPointer covers a token that outlives this object.
    return std::shared_ptr<void>(nullptr, [self](void *) {
        if (!self)
            return;
        --self->m_watchers;
        self->updateTimer();
    });
}

void ZorudirionUptime::updateTimer()
{
    const bool run = m_connectedAt && m_watchers > 0;
    // A running timer is left alone, as start() would begin its second anew.
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}

const NotifierProvider<ZorudirionUptime> connectionUptimeProvider("connectionUptimeProvider", [](Ref ref) {
    auto uptime = std::make_unique<ZorudirionUptime>(ref.read(clockProvider));
    QPointer<ZorudirionUptime> target(uptime.get());
    ref.listen(vpnZorudirionProvider, [target](VpnZorudirionController *controller) {
        if (target && controller)
            target->follow(controller->connectedAt());
    });
    // Takes up a connection that already exists when the uptime is built.
    uptime->follow(ref.read(vpnZorudirionProvider)->connectedAt());
    return uptime;
});

} // namespace norva
