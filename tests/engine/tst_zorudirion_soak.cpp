// A connection soak: the real connection controller and tunnel-service
// client against the fake tunnel service on loopback, driven by a long
// random run of connect, disconnect and reconnect actions, in bursts with
// random gaps, while the service's faults are switched on and off at random:
// dropped connections, stalled replies, garbage lines, a wrong token and
// service restarts.
//
// After every burst the run checks that
//  - every action ends and the controller comes to rest (no operation
//    running or remembered, no start waiting for the engine) within the
//    deadlines of its timings and of the service client;
//  - when no fault is on, the controller's state agrees with the service's
//    tunnel: connected only while the tunnel is up, disconnected only while
//    it is down (error may stand for either: a failure was seen);
//  - no action failed with anything but an application failure, and no
//    detached task failed with something unexpected.
// At the end, the resident memory may be at most a few MB above what it was
// after the first hundred actions.
//
// NORVA_SOAK_ACTIONS gives the number of actions (100 when unset),
// NORVA_SOAK_SEED the seed (a random one when unset; printed either way, so
// a failing run can be repeated).

#include "core/async.h"
#include "core/redactor.h"
#include "engine/daemon_vpn_engine.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/fake_tunnel_service.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

using namespace norva;
using namespace norva::test;
using fakes::FakeTunnelService;
using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The process's resident memory in KiB (VmRSS of /proc/self/status).
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

quint64 envNumber(const char *name, quint64 fallback)
{
    bool ok = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

enum class Fault { dropReply, stallReply, garbageReply, wrongToken };
constexpr int kFaultKinds = 4;

class Soak {
public:
    Soak(quint64 seed) : m_random(seed)
    {
        m_service = std::make_unique<FakeTunnelService>(m_root.path());
        if (!m_service->start())
            throw std::runtime_error("the fake service does not start");

        // Short deadlines throughout, so that each fault resolves quickly.
        DaemonClientOptions options;
        options.endpointFile = m_service->endpointFile();
        options.socketTimeout = 300ms;
        options.helloTimeout = 300ms;
        options.startTimeout = 400ms;
        options.stopTimeout = 400ms;
        options.statusTimeout = 300ms;
        options.initialBackoff = 20ms;
        options.maxBackoff = 100ms;
        m_options = options;
        m_engine = std::make_shared<DaemonVpnEngine>(options, m_service->folder());

        VpnZorudirionController::Dependencies deps;
        deps.clock = []() { return QDateTime::currentDateTime(); };
        deps.engine = m_engine;
        deps.redactor = std::make_shared<Redactor>();
        deps.buildRequest = []() -> QCoro::Task<VpnStartRequest> {
            VpnStartRequest request;
            request.configuration = QStringLiteral("{\"outbounds\":[]}");
            request.splitTunnelMode = QStringLiteral("off");
            request.networkStack = QStringLiteral("mixed");
            co_return request;
        };
        deps.reportDisconnect = []() -> QCoro::Task<> { co_return; };
        deps.timings = m_timings;
        m_controller = std::make_unique<VpnZorudirionController>(std::move(deps));
        m_controller->start();
    }

    ~Soak()
    {
        m_controller.reset();
        runTask(m_engine->dispose(), 10s);
    }

    // The longest an action may take, from the deadlines: opening the
    // connection, hello, and start or stop, for the action itself and for
    // the one remembered meanwhile, plus the connect wait and a stop after
    // it; then room for a loaded machine (the sanitizer builds run several
    // times slower).
    std::chrono::milliseconds restLimit() const
    {
        const auto exchange = m_options.socketTimeout + m_options.helloTimeout
                              + std::max(m_options.startTimeout, m_options.stopTimeout);
        return 4 * exchange + m_timings.connectTimeout + m_timings.pollInterval + 10s;
    }

    // How long the state may take to agree with the service once the faults
    // are off: the longest reconnect wait, a health tick and a status reply,
    // each exchange repeated; plus the same room.
    std::chrono::milliseconds agreeLimit() const
    {
        return 2
                   * (m_options.maxBackoff + m_options.socketTimeout + m_options.helloTimeout + m_options.statusTimeout
                      + m_timings.healthInterval)
               + m_timings.connectTimeout + 10s;
    }

    bool anyFault() const { return m_faults != 0; }

    void toggleRandomFault()
    {
        const auto fault = Fault(m_random.bounded(kFaultKinds));
        setFault(fault, !(m_faults & (1u << int(fault))));
    }

    void clearFaults()
    {
        for (int i = 0; i < kFaultKinds; ++i)
            setFault(Fault(i), false);
    }

    void setFault(Fault fault, bool on)
    {
        const unsigned bit = 1u << int(fault);
        if (bool(m_faults & bit) == on)
            return;
        m_faults = on ? (m_faults | bit) : (m_faults & ~bit);
        ++m_faultSwitches;
        if (fault == Fault::wrongToken) {
            if (on) {
                m_realToken = m_service->token();
                m_service->setToken(QStringLiteral("not-the-token"));
                m_service->dropConnections(); // the next hello meets the wrong token
            } else {
                m_service->setToken(m_realToken);
            }
            return;
        }
        // The other faults each take one method over while on.
        const QStringList methods{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("status")};
        if (on) {
            m_faultMethod[int(fault)] = methods[int(m_random.bounded(methods.size()))];
            if (fault == Fault::dropReply)
                m_service->dropConnections();
            else if (fault == Fault::garbageReply)
                m_service->sendRaw(garbage());
        }
        m_service->clearScripts();
        for (int i = 0; i < kFaultKinds; ++i) {
            if (!(m_faults & (1u << i)) || Fault(i) == Fault::wrongToken)
                continue;
            switch (Fault(i)) {
            case Fault::dropReply:
                m_service->script(m_faultMethod[i], FakeTunnelService::Reply::dropConnection());
                break;
            case Fault::stallReply:
                m_service->script(m_faultMethod[i], FakeTunnelService::Reply::never());
                break;
            case Fault::garbageReply:
                m_service->script(m_faultMethod[i], FakeTunnelService::Reply::rawBytes(garbage()));
                break;
            case Fault::wrongToken:
                break;
            }
        }
    }

    QByteArray garbage()
    {
        static const QByteArray kinds[] = {"garbage\n", "{\"id\":\n", "\xff\xfe\x00\n", "[1,2,3]\n",
                                           "{\"type\":\"state\",\"state\":\"up\"}\n"};
        return kinds[m_random.bounded(int(std::size(kinds)))];
    }

    // The service goes away and comes back on a new port and token, without
    // a tunnel (a restarted service has none).
    void restartService()
    {
        const bool wrongToken = m_faults & (1u << int(Fault::wrongToken));
        m_service->tunnelState = 0;
        m_service->connectedSince = 0;
        if (!m_service->restart())
            throw std::runtime_error("the fake service does not restart");
        if (wrongToken) {
            m_realToken = m_service->token();
            m_service->setToken(QStringLiteral("not-the-token"));
        }
        ++m_restarts;
    }

    // Starts one random action without waiting for it.
    void startAction()
    {
        const quint32 pick = m_random.bounded(100);
        const char *name = pick < 40 ? "connect" : pick < 75 ? "disconnect" : "reconnect";
        ++m_running;
        ++m_actions;
        [](Soak *soak, const char *name, quint32 pick) -> QCoro::Task<> {
            VpnZorudirionController *controller = soak->m_controller.get();
            try {
                MaybeFailure failure;
                if (pick < 40)
                    failure = co_await controller->zorudir();
                else if (pick < 75)
                    failure = co_await controller->disconnect();
                else
                    failure = co_await controller->reconnect();
                if (failure)
                    ++soak->m_failedActions;
            } catch (...) {
                soak->m_problems.append(QStringLiteral("%1 threw: %2")
                                            .arg(QLatin1String(name), describeException(std::current_exception())));
            }
            --soak->m_running;
        }(this, name, pick);
    }

    // One burst: maybe a fault switched or the service restarted, then one
    // to three actions with random gaps (later ones meet a running one).
    int burst(int left)
    {
        const quint32 roll = m_random.bounded(100);
        if (roll < 25)
            clearFaults();
        else if (roll < 60)
            toggleRandomFault();
        else if (roll < 65)
            restartService();
        const int count = std::min(left, 1 + int(m_random.bounded(3)));
        for (int i = 0; i < count; ++i) {
            startAction();
            spin(std::chrono::milliseconds(m_random.bounded(40)));
            if (m_random.bounded(10) == 0)
                m_service->dropConnections(); // a connection lost at a random moment
        }
        return count;
    }

    bool atRest() const
    {
        return m_running == 0 && !m_controller->busy() && !m_controller->pendingIntent()
               && !m_controller->awaitingEngine();
    }

    // Whether the controller's state agrees with the service's tunnel.
    bool agrees() const
    {
        const bool tunnelUp = m_service->tunnelState == 2;
        switch (m_controller->state()) {
        case VpnZorudirionState::connected:
            return tunnelUp;
        case VpnZorudirionState::disconnected:
            return !tunnelUp && m_service->tunnelState != 1;
        case VpnZorudirionState::error:
            return m_service->tunnelState != 1;
        case VpnZorudirionState::connecting:
        case VpnZorudirionState::reconnecting:
            return false;
        }
        return false;
    }

    // Runs the event loop until `condition` holds, at most `limit`.
    static bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > limit.count())
                return false;
            waitForEvents(std::chrono::milliseconds(5));
        }
        return true;
    }

    QString describe() const
    {
        return QStringLiteral("state %1, busy %2, pending %3, awaiting %4, service tunnel %5, faults %6, running %7")
            .arg(vpnStateName(m_controller->state()))
            .arg(m_controller->busy())
            .arg(m_controller->pendingIntent().has_value())
            .arg(m_controller->awaitingEngine())
            .arg(m_service->tunnelState)
            .arg(m_faults)
            .arg(m_running);
    }

    ZorudirionTimings m_timings{20ms, 60ms, 600ms, 100ms};
    DaemonClientOptions m_options;
    QRandomGenerator m_random;
    QTemporaryDir m_root;
    std::unique_ptr<FakeTunnelService> m_service;
    std::shared_ptr<DaemonVpnEngine> m_engine;
    std::unique_ptr<VpnZorudirionController> m_controller;
    unsigned m_faults = 0;
    QString m_faultMethod[kFaultKinds];
    QString m_realToken;
    int m_running = 0;
    int m_actions = 0;
    int m_failedActions = 0;
    int m_faultSwitches = 0;
    int m_restarts = 0;
    QStringList m_problems;
};

} // namespace

class TestZorudirionSoak : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void randomActionsAndFaults()
    {
        const quint64 seed = envNumber("NORVA_SOAK_SEED", QRandomGenerator::system()->generate64());
        const int total = int(envNumber("NORVA_SOAK_ACTIONS", 100));
        // The memory is compared with what it was after the first hundred
        // actions (after the first half in a shorter run).
        const int baselineAt = std::min(100, total / 2);
        qInfo("soak: %d actions, seed %llu (NORVA_SOAK_SEED=%llu repeats this run)", total,
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));

        // The service's faults make the engine log a great deal: only
        // warnings and worse are kept.
        QLoggingCategory::setFilterRules(QStringLiteral("norva.*.debug=false\nnorva.*.info=false"));
        QStringList detached;
        setDetachedFailureHandler([&detached](const QString &what, const QString &error) {
            detached.append(what + QStringLiteral(": ") + error);
        });
        auto restore = qScopeGuard([]() { setDetachedFailureHandler(nullptr); });

        Soak soak(seed);
        qint64 baselineKiB = -1;
        int steps = 0;
        int agreementChecks = 0;
        while (soak.m_actions < total) {
            soak.burst(total - soak.m_actions);
            ++steps;
            const QString where =
                QStringLiteral("seed %1, step %2, action %3").arg(seed).arg(steps).arg(soak.m_actions);
            if (!Soak::waitFor([&]() { return soak.atRest(); }, soak.restLimit()))
                QFAIL(qPrintable(QStringLiteral("no rest within %1 ms (%2): %3")
                                     .arg(soak.restLimit().count())
                                     .arg(where, soak.describe())));
            QVERIFY2(soak.m_problems.isEmpty(),
                     qPrintable(where + QStringLiteral(": ") + soak.m_problems.join(QStringLiteral("; "))));
            if (!soak.anyFault()) {
                ++agreementChecks;
                if (!Soak::waitFor([&]() { return soak.atRest() && soak.agrees(); }, soak.agreeLimit()))
                    QFAIL(qPrintable(QStringLiteral("the state does not agree with the service within %1 ms (%2): %3")
                                         .arg(soak.agreeLimit().count())
                                         .arg(where, soak.describe())));
            }
            if (baselineKiB < 0 && soak.m_actions >= baselineAt)
                baselineKiB = residentKiB();
        }
        // The end: every fault off, then the state must agree once more.
        soak.clearFaults();
        QVERIFY2(Soak::waitFor([&]() { return soak.atRest() && soak.agrees(); }, soak.agreeLimit()),
                 qPrintable(soak.describe()));
        const qint64 endKiB = residentKiB();

        // Detached tasks may fail the way the service's faults make them
        // fail (a stop that found no service); never with a programming error.
        for (const QString &line : std::as_const(detached)) {
            for (const char *bug : {"logic_error", "invalid_argument", "out_of_range", "bad_", "length_error"})
                QVERIFY2(!line.contains(QLatin1String(bug)), qPrintable(line));
        }
        qInfo("soak: %d actions in %d steps, %d failed as the faults made them, %d fault switches, %d restarts, "
              "%d agreement checks, %lld detached failures",
              soak.m_actions, steps, soak.m_failedActions, soak.m_faultSwitches, soak.m_restarts, agreementChecks,
              static_cast<long long>(detached.size()));
        qInfo("soak: RSS %lld KiB after %d actions, %lld KiB at the end (%+lld KiB)", baselineKiB, baselineAt, endKiB,
              endKiB - baselineKiB);
        QVERIFY(baselineKiB > 0 && endKiB > 0);
        // AddressSanitizer holds freed memory back for a while: no memory
        // figure means anything under it.
        if (!kAddressSanitizer)
            QVERIFY2(endKiB - baselineKiB < 4 * 1024, "the resident memory grew by 4 MB or more");
    }
};

NORVA_TEST_GUILESS_MAIN(TestZorudirionSoak)
#include "tst_zorudirion_soak.moc"
