#pragma once
// The connection controller's watch over the engine: a status poll while a
// start is pending and a health check while connected. It owns the two
// timers and never lets requests pile up behind a slow answer; what a tick
// does with the answer is the controller's business.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norva {

class VpnEngine;
struct VpnStatus;

class StatusWatch : public QObject {
public:
    enum class Mode { idle, poll, health };
    using Tick = std::function<QCoro::Task<>()>;

    // `poll` and `health` run on their timers' ticks, one at a time each.
    StatusWatch(std::chrono::milliseconds pollInterval, std::chrono::milliseconds healthInterval, Tick poll,
                Tick health, QObject *parent = nullptr);

    // Runs the poll, the health check or neither; a timer already running
    // for the mode keeps its rhythm.
    void setMode(Mode mode);
    bool polling() const { return m_pollTimer.isActive(); }
    bool checkingHealth() const { return m_healthTimer.isActive(); }

    // The engine's status, or none when it did not answer (a time-out is no
    // answer, least of all "not running"). A poll or health tick asks
    // through this, so that the next tick waits for it.
    QCoro::Task<std::optional<VpnStatus>> askStatus(std::shared_ptr<VpnEngine> engine, Mode forTick);

private:
    QTimer m_pollTimer;
    QTimer m_healthTimer;
    bool m_pollInFlight = false;
    bool m_healthInFlight = false;
};

} // namespace norva
