/*
 * Connects to the streams of one engine on construction and turns each value into text, so a test
 * can compare content and order across streams with a single list. Log lines and statistics are
 * also kept whole, for checks on their fields. What the engine emitted before the recorder existed
 * is not in the lists, so tests attach it at the moment from which they want to count.
 */
#pragma once
// Records what an engine publishes, as short texts in one ordered list:
// "state:connected", "log:info:state -> connected", "stats:1,2,3,4,1000".

#include "engine/vpn_engine.h"

#include <QObject>
#include <QStringList>

namespace norva::test {

class EngineRecorder : public QObject {
public:
    explicit EngineRecorder(VpnEngine *engine)
    {
        connect(engine, &VpnEngine::stateStream, this,
                [this](VpnZorudirionState state) { events.append(QStringLiteral("state:") + vpnStateName(state)); });
        connect(engine, &VpnEngine::logStream, this, [this](const LogLine &line) {
            events.append(QStringLiteral("log:%1:%2").arg(engineLogLevelName(line.level), line.message));
            logs.append(line);
        });
        connect(engine, &VpnEngine::statsStream, this, [this](const VpnStats &s) {
            events.append(QStringLiteral("stats:%1,%2,%3,%4,%5")
                              .arg(s.upBytes)
                              .arg(s.downBytes)
                              .arg(s.upSpeedBps)
                              .arg(s.downSpeedBps)
                              .arg(s.uptime.count()));
            stats.append(s);
        });
        connect(engine, &VpnEngine::streamsClosed, this, [this]() { closed = true; });
    }

    QStringList states() const { return events.filter(QStringLiteral("state:")); }

    QStringList events;
    QList<LogLine> logs;
    QList<VpnStats> stats;
    // Set by streamsClosed alone and not reset; the closing adds no entry to the events.
    bool closed = false;
};

} // namespace norva::test
