/*
 * Times TCP connections to gateways and keeps the results for the views.
 * PingNotifier::measurePings collects the distinct addresses and hands them to pingAll, which runs
 * them in slices; each address goes through pingAddress, which asks a TcpProbe for a connection
 * per port and keeps the best time. Finished slices flow back through a callback into the
 * notifier's state. The ScopeGuard passed down the chain ends the work when its owner closes, and
 * a counter of connection changes decides whether the results may be kept.
 */
#include "locations/gateway_ping.h"

#include "core/async.h"
#include "engine/vpn_zorudirion_controller.h"
#include "locations/locations_logging.h"
#include "platform/tcp_handshake.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace norva {

// ------------------------------------------------------------------- probe

QCoro::Task<std::unique_ptr<QTcpSocket>> QtTcpProbe::connect(ScopeGuard owner, QString host, quint16 port,
                                                             std::chrono::milliseconds timeout)
{
    if (!isProbeableHost(host))
        throw ProbeFailed("not a host");
    auto socket = std::make_unique<QTcpSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    SharedCompletion<> opened;
    // The handlers and the timeout hang on this local object, so they end with the frame. It is
    // declared after the socket and the completion and is therefore destroyed before them, and no
    // handler can run on a half-destroyed frame.
    QObject context;
    QTcpSocket *raw = socket.get();
    // The stopwatch starts when the socket starts connecting (right before
    // the system's connect) and is read as soon as the loop hears of the
    // connection; the system's own round trip wins where there is one.
    auto handshake = std::make_shared<QElapsedTimer>();
    // Connected before connectToHost is called, so that a state change made inside that call is
    // not missed. Name lookup comes before ConnectingState, so the stamped time leaves it out,
    // while the stopwatch in pingAddress includes it.
    QObject::connect(raw, &QAbstractSocket::stateChanged, &context, [handshake](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState)
            handshake->start();
    });
    QObject::connect(raw, &QTcpSocket::connected, &context, [opened, raw, handshake]() mutable {
        // Nanoseconds to microseconds; -1 means the stopwatch never started, and then no time is
        // stamped.
        const qint64 heard = handshake->isValid() ? handshake->nsecsElapsed() / 1000 : -1;
        const std::optional<std::int64_t> system = platform::tcpHandshakeMicros(raw->socketDescriptor());
        if (system)
            stampHandshakeTime(*raw, *system);
        else if (heard >= 0)
            stampHandshakeTime(*raw, heard);
        opened.complete();
    });
    QObject::connect(raw, &QTcpSocket::errorOccurred, &context, [opened, raw]() mutable {
        opened.fail(std::make_exception_ptr(ProbeFailed(raw->errorString().toStdString())));
    });
    QTimer::singleShot(timeout, &context,
                       [opened]() mutable { opened.fail(std::make_exception_ptr(ProbeFailed("timed out"))); });
    const QHostAddress literal(host);
    if (literal.isNull())
        socket->connectToHost(host, port);
    else
        socket->connectToHost(literal, port);
    // The socket and the timer that wake this wait belong to this frame: the
    // owner's guard ends it when the owner goes or the loop has stopped.
    try {
        co_await owner.wait(opened);
    } catch (...) {
        // A late connect must not leave the half-open attempt behind.
        socket->abort();
        throw;
    }
    co_return socket;
}

namespace {
const char *const kHandshakeProperty = "norvaHandshakeMicros";
} // namespace

void stampHandshakeTime(QTcpSocket &socket, qint64 micros)
{
    socket.setProperty(kHandshakeProperty, micros);
}

std::optional<qint64> stampedHandshakeTime(const QTcpSocket &socket)
{
    // A dynamic property that was never set reads as an invalid QVariant, which keeps "no stamp"
    // apart from a stamped time of 0.
    const QVariant value = socket.property(kHandshakeProperty);
    if (!value.isValid())
        return std::nullopt;
    return value.toLongLong();
}

const Provider<std::shared_ptr<TcpProbe>> tcpProbeProvider("tcpProbeProvider", [](Ref) -> std::shared_ptr<TcpProbe> {
    return std::make_shared<QtTcpProbe>();
});

// The returned function owns the running timer, and its copies share it. Readings count from the
// moment the provider was built, so only differences between them mean anything.
const Provider<PingClock> pingClockProvider("pingClockProvider", [](Ref) -> PingClock {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer]() { return timer->elapsed(); };
});

bool isProbeableHost(const QString &address)
{
    if (address.isEmpty() || address.size() > 253)
        return false;
    // Literals are tried first because an IPv6 address has colons, which the host name pattern
    // below rejects.
    const QHostAddress literal(address);
    if (!literal.isNull())
        return true;
    // Host names: LDH labels of 1 to 63 characters, no leading or trailing
    // hyphen; international names are checked in their ASCII form.
    const QByteArray ascii = QUrl::toAce(address, QUrl::AceProcessingOption::IgnoreIDNWhitelist);
    // toAce gives an empty result for a name it cannot convert. The length is checked again
    // because the ASCII form can be longer than the name it came from.
    if (ascii.isEmpty() || ascii.size() > 253)
        return false;
    // Static, so the pattern is built once. "gw-1.example." passes with its closing dot; "-gw",
    // "gw_1" and "gw:443" do not.
    static const QRegularExpression hostName(QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                                                            ")(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return hostName.match(QString::fromLatin1(ascii)).hasMatch();
}

// -------------------------------------------------------------------- ping

QCoro::Task<std::optional<int>> pingAddress(ScopeGuard owner, std::shared_ptr<TcpProbe> probe, QString address,
                                            PingClock clock)
{
    if (!isProbeableHost(address)) {
        qCDebug(lcLocations) << "ping: gateway address is not a host, skipped";
        co_return std::nullopt;
    }
    std::optional<int> best;
    // A further pass runs only when both ports failed in the one before. With 443 at 120 ms and 80
    // at 90 ms the first pass ends with 90; with 443 at 40 ms port 80 is not tried at all. An
    // address that times out everywhere takes about 3 × 2 × 600 ms = 3.6 s.
    for (int pass = 0; pass < kPingPasses; ++pass) {
        for (const quint16 port : kPingPorts) {
            const qint64 started = clock();
            std::unique_ptr<QTcpSocket> socket;
            // Kept apart from the socket pointer: a probe may return a null socket and still count
            // as an answer, timed by the stopwatch.
            bool connected = false;
            try {
                socket = co_await probe->connect(owner, address, port, kPingConnectTimeout);
                connected = true;
            } catch (const std::exception &) {
                // No answer on this port: try the next one.
            }
            // Ends the ping if the owner closed during the wait, whatever the catch above
            // swallowed; otherwise a closed owner would look like a port without an answer.
            owner.check();
            if (!connected)
                continue;
            const qint64 stopwatch = clock() - started;
            const std::optional<qint64> stamped = socket ? stampedHandshakeTime(*socket) : std::nullopt;
            // The stamp is cut down to whole milliseconds: 49,900 µs becomes 49 and ends the ping
            // early, 50,000 µs becomes 50 and does not. The clamp keeps the value inside what the
            // int result can hold.
            const qint64 elapsed = std::clamp<qint64>(stamped ? *stamped / 1000 : stopwatch, 0,
                                                      std::numeric_limits<int>::max());
            if (socket)
                socket->abort();
            socket.reset();
            best = best ? std::min(*best, int(elapsed)) : int(elapsed);
            if (*best < kPingEarlyReturnMs)
                co_return best;
        }
        if (best)
            co_return best;
    }
    co_return std::nullopt;
}

namespace {

// Shared by the pings of one slice. Each writes its own slot in `results`, `remaining` counts
// those still running, and `error` keeps the first failure. Nothing is locked, so the pings of a
// slice must run on one thread.
struct SliceState {
    std::vector<std::optional<int>> results;
    qsizetype remaining = 0;
    std::exception_ptr error;
    SharedCompletion<> done;
};

// Takes its arguments by value because it outlives the loop that starts it. Every exception is
// caught, so `remaining` goes down on each path and the waiting pingAll is woken.
QCoro::Task<> pingInto(ScopeGuard owner, std::shared_ptr<TcpProbe> probe, QString address, PingClock clock,
                       std::shared_ptr<SliceState> slice, std::size_t index)
{
    try {
        slice->results[index] = co_await pingAddress(std::move(owner), std::move(probe), std::move(address),
                                                     std::move(clock));
    } catch (...) {
        if (!slice->error)
            slice->error = std::current_exception();
    }
    if (--slice->remaining == 0)
        slice->done.complete();
}

} // namespace

QCoro::Task<QList<PingPair>> pingAll(ScopeGuard owner, std::shared_ptr<TcpProbe> probe, QStringList addresses,
                                     PingClock clock, PingSliceDone sliceDone)
{
    QList<PingPair> pairs;
    pairs.reserve(addresses.size());
    for (qsizetype start = 0; start < addresses.size(); start += kPingBatchSize) {
        const QStringList slice = addresses.mid(start, kPingBatchSize);
        auto state = std::make_shared<SliceState>();
        state->results.resize(std::size_t(slice.size()));
        // Set to the full count before the first ping starts: a ping of an unusable address ends
        // at once, and a count built up along the way would reach 0 too early.
        state->remaining = slice.size();
        // The returned tasks are dropped on purpose: each one runs on by itself and reports
        // through `state`.
        for (qsizetype i = 0; i < slice.size(); ++i)
            pingInto(owner, probe, slice.at(i), clock, state, std::size_t(i));
        SharedCompletion<> done = state->done;
        // Waits without the owner's guard. When the owner closes, each ping ends through its own
        // copy of the guard, the count still reaches 0, and the check below reports the closing.
        co_await done.wait();
        owner.check();
        // One failed ping fails the whole call; the slice is then neither added nor passed to
        // `sliceDone`. A gateway that gives no answer is a result, not an error.
        if (state->error)
            std::rethrow_exception(state->error);
        QList<PingPair> finished;
        finished.reserve(slice.size());
        for (qsizetype i = 0; i < slice.size(); ++i)
            finished.append({slice.at(i), state->results[std::size_t(i)]});
        pairs.append(finished);
        if (sliceDone)
            sliceDone(finished);
    }
    co_return pairs;
}

NorvaSignalLevel signalLevelFor(int milliseconds)
{
    if (milliseconds <= 100)
        return NorvaSignalLevel::high;
    if (milliseconds <= 200)
        return NorvaSignalLevel::mid;
    return NorvaSignalLevel::low;
}

QStringList gatewayAddresses(const ServerLocationList &locations)
{
    QStringList addresses;
    QSet<QString> seen;
    for (const ServerLocation &location : locations) {
        for (const Gateway &gateway : location.gateways) {
            if (!seen.contains(gateway.address)) {
                seen.insert(gateway.address);
                addresses.append(gateway.address);
            }
        }
    }
    return addresses;
}

// ---------------------------------------------------------------- notifier

PingNotifier::PingNotifier(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

void PingNotifier::setState(PingResults state)
{
    // Equal states emit nothing, so listeners are not woken for a slice that changed no value.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT resultsChanged();
}

QCoro::Task<> PingNotifier::measurePings(ServerLocationList locations)
{
    // Also serves as the lock: `measuring` is set further down with no co_await in between, so a
    // second call cannot slip past.
    if (m_state.measuring)
        co_return;
    if (m_deps.zorudirionState() != VpnZorudirionState::disconnected)
        co_return;
    const QStringList addresses = gatewayAddresses(locations);
    if (addresses.isEmpty())
        co_return;
    // 899 seconds after the last measurement is still fresh, 900 is not.
    const bool fresh = m_lastMeasuredAt && m_lastMeasuredAt->secsTo(m_deps.clock()) < kPingReusePeriod.count();
    // Asks for the key, not for a time: an address that gave no answer is covered too and is not
    // tried again early.
    const bool complete = std::all_of(addresses.begin(), addresses.end(),
                                      [this](const QString &address) { return m_state.results.contains(address); });
    if (fresh && complete)
        co_return;

    QPointer<PingNotifier> self(this);
    // A count rather than the state itself: disconnected, connected and disconnected again would
    // compare equal, although pings may have gone through the tunnel.
    const quint64 changesBefore = m_stateChanges;
    const QHash<QString, std::optional<int>> before = m_state.results;
    setState(PingResults{before, true});
    // Each finished slice is shown at once while the connection state holds.
    const PingSliceDone showSlice = [self, changesBefore](const QList<PingPair> &slice) {
        if (!self || self->m_stateChanges != changesBefore)
            return;
        PingResults partial = self->m_state;
        for (const PingPair &pair : slice)
            partial.results.insert(pair.first, pair.second);
        self->setState(std::move(partial));
    };
    QList<PingPair> measured;
    try {
        // Fetched inside the try, so that a failure here also clears `measuring`; left set, it
        // would block every later measurement.
        std::shared_ptr<TcpProbe> probe = m_deps.probe();
        if (!probe)
            throw std::logic_error("no TCP probe");
        measured = co_await pingAll(tasksOf(this).guard(), std::move(probe), addresses, m_deps.stopwatch, showSlice);
    } catch (...) {
        if (self)
            self->setState(PingResults{before, false});
        throw;
    }
    // The notifier can be destroyed while the pings run; no member may be touched before this
    // check.
    if (!self)
        co_return;
    // The count catches changes that have already been reverted, the direct query one that has not
    // been announced yet.
    if (m_stateChanges != changesBefore || m_deps.zorudirionState() != VpnZorudirionState::disconnected) {
        qCDebug(lcLocations) << "ping: the connection state changed during the measurement, results dropped";
        setState(PingResults{before, false});
        co_return;
    }
    // Starts empty, so addresses that are no longer listed drop out of the results.
    PingResults next;
    for (const PingPair &pair : measured)
        next.results.insert(pair.first, pair.second);
    // Written only for a completed measurement, so a dropped one does not hold back the next
    // attempt. It is set before setState, so listeners of resultsChanged already read the new
    // time.
    m_lastMeasuredAt = m_deps.clock();
    setState(std::move(next));
}

const NotifierProvider<PingNotifier> pingResultsProvider("pingResultsProvider", [](Ref ref) {
    ProviderContainer *container = &ref.container();
    PingNotifier::Dependencies deps;
    // The connection state and the probe are read anew on each call; the clock and the stopwatch
    // are fixed when the notifier is built.
    deps.zorudirionState = [container]() { return container->read(vpnZorudirionProvider)->state(); };
    deps.probe = [container]() { return container->read(tcpProbeProvider); };
    deps.clock = ref.read(clockProvider);
    deps.stopwatch = ref.read(pingClockProvider);
    auto notifier = std::make_unique<PingNotifier>(std::move(deps));
    // Held weakly, so a notification after the notifier is gone does nothing.
    QPointer<PingNotifier> target(notifier.get());
    ref.listen(vpnZorudirionProvider, [target](VpnZorudirionController *) {
        if (target)
            target->noteZorudirionStateChanged();
    });
    return notifier;
});

} // namespace norva
