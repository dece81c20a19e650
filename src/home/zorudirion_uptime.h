#pragma once
// The uptime: how long the current connection has lasted, as the home screen
// shows it ("HH:MM:SS", hours not wrapped at 24).
//
// ZorudirionUptime follows the connection controller: every change of the
// connection starts a new count from the controller's `connectedAt` (none:
// the uptime is zero and nothing ticks). While a connection time exists and
// someone holds a watch() token (the shown home screen), a 1 s timer
// recomputes the value from the clock; each value is read from the clock at
// that moment, never counted from ticks, and is zero while the clock is
// before `connectedAt`.

#include "core/provider.h"
#include "engine/clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace norva {

// "HH:MM:SS": each part at least two digits, hours may have more; a negative
// duration reads as zero.
QString formatUptime(std::chrono::microseconds duration);

class ZorudirionUptime : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY uptimeChanged)
public:
    explicit ZorudirionUptime(Clock clock, QObject *parent = nullptr);

    // Starts a new count for a connection that began at `connectedAt`.
    void follow(std::optional<QDateTime> connectedAt);

    std::chrono::microseconds uptime() const { return m_value; }
    QString text() const { return formatUptime(m_value); }
    const std::optional<QDateTime> &connectedAt() const { return m_connectedAt; }

    // The 1 s tick runs while a connection time exists and at least one
    // returned token is held.
    std::shared_ptr<void> watch();
    bool ticking() const { return m_timer.isActive(); }

    // One tick, as the timer runs it: the value from the clock now.
    void tick();

Q_SIGNALS:
    void uptimeChanged();

private:
    void updateTimer();
    std::chrono::microseconds elapsed() const;

    Clock m_clock;
    std::optional<QDateTime> m_connectedAt;
    std::chrono::microseconds m_value{0};
    int m_watchers = 0;
    QTimer m_timer;
};

// The uptime of the run's connection; built once per clock and kept up to
// date by listening to vpnZorudirionProvider.
extern const NotifierProvider<ZorudirionUptime> connectionUptimeProvider;

} // namespace norva
