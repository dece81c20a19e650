#pragma once
// An engine without a tunnel service, used in test runs: it reports
// connecting at once and connected one second later, and then made-up
// traffic figures every second until it is stopped.

#include "engine/clock.h"
#include "engine/vpn_engine.h"

#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace norva {

// The simulated tunnel core's version text.
inline constexpr const char *kSimulatedCoreVersion = "duvarorode/0.1.0 sing-box/1.13.8";

// The applications the simulated engine offers, in order, without icons.
QList<InstalledApp> simulatedInstalledApps();

// One tick of the made-up traffic: the totals of `previous` grow by speeds
// derived from them, and the uptime by `tick`.
VpnStats nextSimulatedStats(const VpnStats &previous, std::chrono::milliseconds tick);

class SimulatedVpnEngine : public VpnEngine {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds connectDelay{1000};
        std::chrono::milliseconds statsInterval{1000};
        // The time of the connection and of the log lines.
        Clock clock = []() { return QDateTime::currentDateTime(); };
    };

    explicit SimulatedVpnEngine(QObject *parent = nullptr);
    explicit SimulatedVpnEngine(Timings timings, QObject *parent = nullptr);
    ~SimulatedVpnEngine() override;

    QCoro::Task<> start(VpnStartRequest request) override;
    QCoro::Task<> stop() override;
    QCoro::Task<VpnStatus> status() override;
    QCoro::Task<QString> coreVersion() override;
    QCoro::Task<QString> sharedDirectory() override;
    QCoro::Task<QList<InstalledApp>> installedApps() override;
    QCoro::Task<> removeProfile() override;
    QCoro::Task<> dispose() override;

    VpnZorudirionState state() const { return m_state; }
    // The stats ticker ends at its first tick after the last receiver of
    // statsStream has gone (disconnected or destroyed).
    bool statsTickerRunning() const;

private:
    void setSimulatedState(VpnZorudirionState state);
    void onConnectTimer();
    void emitSimulatedStats();
    void stopTimers();
    void stopNow();

    Timings m_timings;
    bool m_disposed = false;
    VpnZorudirionState m_state = VpnZorudirionState::disconnected;
    std::optional<QDateTime> m_connectedSince;
    std::unique_ptr<QTimer> m_connectTimer;
    std::unique_ptr<QTimer> m_statsTicker;
    VpnStats m_totals;
    std::optional<QString> m_cachedSharedDirectory;
};

} // namespace norva
