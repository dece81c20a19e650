#pragma once
// The one interface through which the client drives the tunnel.
//
// Streams are Qt signals: stateStream, statsStream and logStream are
// broadcasts that any number of receivers may follow (connect to them; a
// receiver that is destroyed is disconnected by Qt). Nothing is buffered: a
// receiver sees what is published after it connected. dispose() closes the
// streams: nothing is published after it, and streamsClosed() is emitted
// once. Everything runs on the one event loop.

#include "engine/engine_records.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace norva {

class VpnEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VpnEngine() override = default;

    // Asks the tunnel to start with `request`.
    virtual QCoro::Task<> start(VpnStartRequest request) = 0;
    // Asks the tunnel to stop.
    virtual QCoro::Task<> stop() = 0;
    // The tunnel's current state.
    virtual QCoro::Task<VpnStatus> status() = 0;
    // The same, or none when the engine asked and got no answer (a request
    // that timed out, a connection lost or refused on the way): that says
    // nothing about the tunnel. status() reads it as "not running".
    virtual QCoro::Task<std::optional<VpnStatus>> answeredStatus();
    // Version text of the tunnel core, "" when not available.
    virtual QCoro::Task<QString> coreVersion() = 0;
    // The directory shared with the tunnel core (rule-set files live under it).
    virtual QCoro::Task<QString> sharedDirectory() = 0;
    // Applications offered for split tunnelling when the list comes from the engine.
    virtual QCoro::Task<QList<InstalledApp>> installedApps() = 0;
    // Used on sign-out; does what stop() does.
    virtual QCoro::Task<> removeProfile() = 0;
    // Releases timers, connections and streams. Final.
    virtual QCoro::Task<> dispose() = 0;

Q_SIGNALS:
    void stateStream(norva::VpnZorudirionState state);
    void statsStream(const norva::VpnStats &stats);
    void logStream(const norva::LogLine &line);
    void streamsClosed();

protected:
    // Publish on a stream; no-ops once the streams are closed.
    void publishState(VpnZorudirionState state);
    void publishStats(const VpnStats &stats);
    void publishLog(const LogLine &line);
    // Closes the state, stats and log streams, in this order.
    void closeStreams();

private:
    bool m_streamsClosed = false;
};

} // namespace norva
