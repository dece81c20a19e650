/*
 * Emits an engine's state, stats and log lines as signals until closeStreams() sets the one flag
 * they share.
 */
#include "engine/vpn_engine.h"

namespace norva {

void VpnEngine::publishState(VpnZorudirionState state)
{
    if (!m_streamsClosed)
        Q_EMIT stateStream(state);
}

void VpnEngine::publishStats(const VpnStats &stats)
{
    if (!m_streamsClosed)
        Q_EMIT statsStream(stats);
}

void VpnEngine::publishLog(const LogLine &line)
{
    if (!m_streamsClosed)
        Q_EMIT logStream(line);
}

QCoro::Task<std::optional<VpnStatus>> VpnEngine::answeredStatus()
{
    co_return co_await status();
}

void VpnEngine::closeStreams()
{
    if (m_streamsClosed)
        return;
    // Set before the emit, so a receiver calling back in publishes nothing more.
    m_streamsClosed = true;
    Q_EMIT streamsClosed();
}

} // namespace norva
