#pragma once
// Gateway ping: how long a TCP connection to each gateway takes.
//
// No ICMP: a ping is the time from starting a TCP connection to a gateway's
// address until it is established, on port 443 and then 80. Nothing is ever
// sent; the socket is aborted as soon as it is connected. Measurements are
// taken only while the VPN is disconnected (through the tunnel they would
// measure the tunnel) and are reused for 15 minutes.
//
// A gateway address is only ever a host to connect to: an address that is
// neither an IP literal nor a plain host name (empty, blank, a URL, host:port,
// anything with spaces) is never handed to the network and its result is
// "no answer".

#include "core/async.h"
#include "core/provider.h"
#include "engine/clock.h"
#include "engine/engine_records.h"
#include "engine/server_locations.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QTcpSocket;

namespace norva {

inline constexpr std::chrono::seconds kPingReusePeriod{900};
inline constexpr int kPingBatchSize = 16;
inline constexpr int kPingPasses = 3;
inline constexpr quint16 kPingPorts[] = {443, 80};
inline constexpr std::chrono::milliseconds kPingConnectTimeout{600};
// A time below this ends the probe of an address at once.
inline constexpr int kPingEarlyReturnMs = 50;

// The measured times: address -> milliseconds, or none when no port answered.
struct PingResults {
    QHash<QString, std::optional<int>> results;
    bool measuring = false;

    bool operator==(const PingResults &) const = default;
};

// A probe connection that failed or timed out.
class ProbeFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one network primitive of the ping: open a TCP connection.
class TcpProbe {
public:
    virtual ~TcpProbe() = default;
    // The connected socket; throws ProbeFailed when the connection fails or
    // is not established within `timeout`. The caller aborts the socket.
    // A probe that timed the handshake itself stamps the socket with that
    // time (stampHandshakeTime); the ping then takes it instead of its own
    // stopwatch, which also counts the wait until the event loop resumed it.
    // Once `owner` closes, the attempt ends with TaskCancelled.
    virtual QCoro::Task<std::unique_ptr<QTcpSocket>> connect(ScopeGuard owner, QString host, quint16 port,
                                                             std::chrono::milliseconds timeout) = 0;
};

// The time a probe measured for the handshake of `socket`, in microseconds.
void stampHandshakeTime(QTcpSocket &socket, qint64 micros);
std::optional<qint64> stampedHandshakeTime(const QTcpSocket &socket);

// The probe over QTcpSocket (no proxy: the ping measures the direct path).
// It stamps each connected socket with the handshake's round trip as the
// operating system measured it, or, where the system does not say, with the
// time from the start of the connect to the first moment the event loop
// heard of the connection.
class QtTcpProbe : public TcpProbe {
public:
    QCoro::Task<std::unique_ptr<QTcpSocket>> connect(ScopeGuard owner, QString host, quint16 port,
                                                     std::chrono::milliseconds timeout) override;
};

extern const Provider<std::shared_ptr<TcpProbe>> tcpProbeProvider;

// Monotonic milliseconds for the ping's stopwatch; tests move a fake one.
using PingClock = std::function<qint64()>;
extern const Provider<PingClock> pingClockProvider;

// Whether `address` is something to connect to: an IP literal or a host name
// of letters, digits, hyphens and dots (international names in their ASCII
// form), at most 253 characters.
bool isProbeableHost(const QString &address);

// Up to 3 passes of 443 then 80, 600 ms each; the best time of the first pass
// that got any answer, or at once a time below 50 ms; none when nothing
// answered (or the address is no host, without any connection attempt).
// Ends with TaskCancelled once `owner` closes.
QCoro::Task<std::optional<int>> pingAddress(ScopeGuard owner, std::shared_ptr<TcpProbe> probe, QString address,
                                            PingClock clock);

using PingPair = std::pair<QString, std::optional<int>>;
// Called with the pairs of each slice as soon as it has finished.
using PingSliceDone = std::function<void(const QList<PingPair> &)>;
// Pings `addresses` 16 at a time (a slice must finish before the next
// starts); the pairs come back in the order of the addresses. Ends with
// TaskCancelled once `owner` closes.
QCoro::Task<QList<PingPair>> pingAll(ScopeGuard owner, std::shared_ptr<TcpProbe> probe, QStringList addresses,
                                     PingClock clock, PingSliceDone sliceDone = {});

// Up to 100 ms high, up to 200 ms mid, above that low.
NorvaSignalLevel signalLevelFor(int milliseconds);

// The gateway addresses of `locations` in list order, each once.
QStringList gatewayAddresses(const ServerLocationList &locations);

// The notifier of pingResultsProvider. In memory only.
class PingNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool measuring READ measuring NOTIFY resultsChanged)
public:
    struct Dependencies {
        std::function<VpnZorudirionState()> zorudirionState;
        // Read at the start of each measurement (tcpProbeProvider).
        std::function<std::shared_ptr<TcpProbe>()> probe;
        Clock clock; // local "now" for the reuse period
        PingClock stopwatch;
    };

    explicit PingNotifier(Dependencies dependencies, QObject *parent = nullptr);

    const PingResults &state() const { return m_state; }
    bool measuring() const { return m_state.measuring; }
    const std::optional<QDateTime> &lastMeasuredAt() const { return m_lastMeasuredAt; }
    // The time of `address`, or none when it has none (not measured, no answer).
    std::optional<int> pingFor(const QString &address) const { return m_state.results.value(address); }

    // Measures the gateways of `locations` unless a measurement runs, the VPN
    // is not disconnected, there is nothing to measure, or the last
    // measurement is younger than 15 minutes and covers every address. A
    // measurement during which the connection state changed is dropped.
    // Errors outside the probes reset `measuring` and propagate.
    //
    // While it runs, the times of each finished slice of 16 are shown at
    // once (over the earlier results, `measuring` still true), so a long
    // list fills in as it goes; the end replaces the results with this
    // measurement's alone. A dropped or failed measurement puts the results
    // back as they were before it.
    QCoro::Task<> measurePings(ServerLocationList locations);

public Q_SLOTS:
    // The connection state changed (a measurement running now is dropped).
    void noteZorudirionStateChanged() { ++m_stateChanges; }

Q_SIGNALS:
    void resultsChanged();

private:
    void setState(PingResults state);

    Dependencies m_deps;
    PingResults m_state;
    std::optional<QDateTime> m_lastMeasuredAt;
    quint64 m_stateChanges = 0;
};

extern const NotifierProvider<PingNotifier> pingResultsProvider;

} // namespace norva
