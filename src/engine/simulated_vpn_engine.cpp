/*
 * Plays the part of a VPN engine with two timers and no tunnel. start publishes connecting and
 * arms a one-shot timer; when that fires, connected is published and a repeating ticker begins to
 * send invented traffic figures. stop and removeProfile both end the timers, clear the session and
 * publish disconnected. Receivers may call back into the engine while a state is being published,
 * so fields are set before publishing and the state is checked again after it. dispose is final:
 * later starts and stops do nothing.
 */
#include "engine/simulated_vpn_engine.h"

#include "engine/engine_logging.h"

#include <QDir>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QTimer>

namespace norva {

QList<InstalledApp> simulatedInstalledApps()
{
    return {
        {QStringLiteral("com.google.android.youtube"), QStringLiteral("YouTube"), std::nullopt},
        {QStringLiteral("org.telegram.messenger"), QStringLiteral("Telegram"), std::nullopt},
        {QStringLiteral("com.spotify.music"), QStringLiteral("Spotify"), std::nullopt},
        {QStringLiteral("com.whatsapp"), QStringLiteral("WhatsApp"), std::nullopt},
        {QStringLiteral("com.instagram.android"), QStringLiteral("Instagram"), std::nullopt},
        {QStringLiteral("com.netflix.mediaclient"), QStringLiteral("Netflix"), std::nullopt},
        {QStringLiteral("ru.sberbankmobile"), QStringLiteral("Сбербанк"), std::nullopt},
        {QStringLiteral("ru.rtlabs.mobile.gosuslugi"), QStringLiteral("Госуслуги"), std::nullopt},
    };
}

// Each speed follows from the previous total, so a run repeats exactly. From zero, up is 40000 and
// then, as 40000 % 7 is 2, 50000, for a total of 90000; down is 120000 and then 129000. Up stays
// within 40000 to 70000 and down within 120000 to 210000. A tick adds the whole speed to the
// total, whatever its length.
VpnStats nextSimulatedStats(const VpnStats &previous, std::chrono::milliseconds tick)
{
    // The totals never go negative, so the remainders are never negative.
    VpnStats next;
    next.upSpeedBps = 40000 + previous.upBytes % 7 * 5000;
    next.upBytes = previous.upBytes + next.upSpeedBps;
    next.downSpeedBps = 120000 + previous.downBytes % 11 * 9000;
    next.downBytes = previous.downBytes + next.downSpeedBps;
    next.uptime = previous.uptime + tick;
    return next;
}

SimulatedVpnEngine::SimulatedVpnEngine(QObject *parent) : SimulatedVpnEngine(Timings{}, parent) {}

SimulatedVpnEngine::SimulatedVpnEngine(Timings timings, QObject *parent) : VpnEngine(parent), m_timings(timings) {}

SimulatedVpnEngine::~SimulatedVpnEngine() = default;

bool SimulatedVpnEngine::statsTickerRunning() const
{
    return m_statsTicker && m_statsTicker->isActive();
}

void SimulatedVpnEngine::setSimulatedState(VpnZorudirionState state)
{
    m_state = state;
    publishState(state);
    publishLog({m_timings.clock(), EngineLogLevel::info, QStringLiteral("state -> ") + vpnStateName(state)});
}

// Finishes once the timer is armed, not once connected; the connected state arrives later through
// the state stream. The request's content is not used, and a start while connecting or connected
// is ignored.
QCoro::Task<> SimulatedVpnEngine::start(VpnStartRequest)
{
    if (m_disposed || m_state != VpnZorudirionState::disconnected)
        co_return;
    m_connectTimer.reset();
    setSimulatedState(VpnZorudirionState::connecting);
    m_connectTimer = std::make_unique<QTimer>();
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer.get(), &QTimer::timeout, this, &SimulatedVpnEngine::onConnectTimer);
    m_connectTimer->start(m_timings.connectDelay);
}

void SimulatedVpnEngine::onConnectTimer()
{
    // The timer cannot be destroyed from inside its own timeout handler.
    m_connectTimer.release()->deleteLater();
    // Set before the state is published, so a receiver that asks for status() on connected already
    // gets the time.
    m_connectedSince = m_timings.clock();
    setSimulatedState(VpnZorudirionState::connected);
    if (m_disposed || m_state != VpnZorudirionState::connected)
        return; // a receiver stopped or disposed the engine meanwhile
    m_statsTicker = std::make_unique<QTimer>();
    connect(m_statsTicker.get(), &QTimer::timeout, this, &SimulatedVpnEngine::emitSimulatedStats);
    m_statsTicker->start(m_timings.statsInterval);
}

void SimulatedVpnEngine::emitSimulatedStats()
{
    // Checked here rather than in disconnectNotify(): Qt calls that with its
    // connection lock held (asking QObject anything there can deadlock), and
    // not at all when a receiver is destroyed.
    if (!isSignalConnected(QMetaMethod::fromSignal(&VpnEngine::statsStream))) {
        // Only onConnectTimer creates a ticker, so once ended here it stays off until the next
        // connection.
        m_statsTicker->stop();
        m_statsTicker.release()->deleteLater(); // we are inside its timeout
        return;
    }
    m_totals = nextSimulatedStats(m_totals, m_timings.statsInterval);
    publishStats(m_totals);
}

void SimulatedVpnEngine::stopTimers()
{
    // Either timer may be the one whose signal is running: delete later.
    if (m_connectTimer) {
        // Stopped first, because deleteLater waits for the event loop and the timer could fire
        // again before that. release() leaves the pointer empty, so a second call finds nothing to
        // do.
        m_connectTimer->stop();
        m_connectTimer.release()->deleteLater();
    }
    if (m_statsTicker) {
        m_statsTicker->stop();
        m_statsTicker.release()->deleteLater();
    }
}

void SimulatedVpnEngine::stopNow()
{
    if (m_disposed)
        return;
    // Timers end first so that no late timeout can publish connected or figures after the
    // disconnected state. Clearing the totals makes the next session count from zero.
    stopTimers();
    m_connectedSince.reset();
    m_totals = VpnStats{};
    setSimulatedState(VpnZorudirionState::disconnected);
}

QCoro::Task<> SimulatedVpnEngine::stop()
{
    stopNow();
    co_return;
}

QCoro::Task<> SimulatedVpnEngine::removeProfile()
{
    stopNow();
    co_return;
}

QCoro::Task<VpnStatus> SimulatedVpnEngine::status()
{
    co_return VpnStatus{m_state == VpnZorudirionState::connected, m_connectedSince, std::nullopt};
}

QCoro::Task<QString> SimulatedVpnEngine::coreVersion()
{
    co_return QString::fromLatin1(kSimulatedCoreVersion);
}

QCoro::Task<QString> SimulatedVpnEngine::sharedDirectory()
{
    if (!m_cachedSharedDirectory) {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tundra_shared_XXXXXX"));
        if (!dir.isValid())
            throw std::runtime_error("cannot create the shared directory: " + dir.errorString().toStdString());
        // Without this the directory would be deleted when dir leaves this block, while its cached
        // path is still handed out. On a failure nothing is cached, so the next call tries again.
        dir.setAutoRemove(false);
        m_cachedSharedDirectory = dir.path();
    }
    co_return QString(*m_cachedSharedDirectory);
}

QCoro::Task<QList<InstalledApp>> SimulatedVpnEngine::installedApps()
{
    co_return simulatedInstalledApps();
}

QCoro::Task<> SimulatedVpnEngine::dispose()
{
    // Set before anything else, so start and stopNow turn back from here on. No disconnected state
    // is published.
    m_disposed = true;
    stopTimers();
    closeStreams();
    co_return;
}

} // namespace norva
