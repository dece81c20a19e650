/*
 * Plays a tunnel engine from public fields that the test sets beforehand. Each scripted call first
 * logs its name, then copies its scripted answer, then perhaps waits on the shared gate, and at
 * last returns or throws.
 */
#pragma once
// A tunnel engine whose answers a test scripts: start, stop and status can
// succeed, fail or wait on a gate; every call is recorded in `calls`, which
// the test may share with other recorders (the request builder, the backend).

#include "core/async.h"
#include "engine/daemon_errors.h"
#include "engine/vpn_engine.h"

#include <QStringList>

#include <memory>

namespace norva::fakes {

class ScriptedEngine : public VpnEngine {
public:
    enum class Outcome { ok, fail, unavailable, hold };

    explicit ScriptedEngine(std::shared_ptr<QStringList> calls) : m_calls(std::move(calls)) {}

    Outcome startOutcome = Outcome::ok;
    Outcome stopOutcome = Outcome::ok;
    bool holdStatus = false;
    VpnStatus statusAnswer;
    // Held calls wait on this gate until release().
    SharedCompletion<> gate;
    int startCount = 0;
    VpnStartRequest lastRequest;

    void release()
    {
        // The fresh gate is in place before the old one completes, so a call made by code that
        // resumes here waits for the next release() instead of passing straight through.
        auto open = gate;
        gate = SharedCompletion<>();
        open.complete();
    }
    void emitState(VpnZorudirionState state) { publishState(state); }

    QCoro::Task<> start(VpnStartRequest request) override
    {
        m_calls->append(QStringLiteral("start"));
        ++startCount;
        lastRequest = request;
        // Copied before the wait, so a change to startOutcome while the call is held affects later
        // calls only. A held start matches neither failure below and succeeds once released.
        const Outcome outcome = startOutcome;
        if (outcome == Outcome::hold) {
            // The local copy keeps this call on the gate it began with, since release() replaces
            // the member.
            auto wait = gate;
            co_await wait.wait();
        }
        if (outcome == Outcome::fail)
            throw DaemonRpcException(QStringLiteral("start_failed"), QStringLiteral("rejected"));
        if (outcome == Outcome::unavailable)
            throw DaemonUnavailableException(QStringLiteral("daemon unreachable: refused"));
    }
    QCoro::Task<> stop() override
    {
        m_calls->append(QStringLiteral("stop"));
        const Outcome outcome = stopOutcome;
        if (outcome == Outcome::hold) {
            auto wait = gate;
            co_await wait.wait();
        }
        if (outcome == Outcome::fail)
            throw DaemonRpcException(QStringLiteral("stop_failed"), QStringLiteral("busy"));
    }
    QCoro::Task<VpnStatus> status() override
    {
        m_calls->append(QStringLiteral("status"));
        // Fixed at the time of the call: a status held across a change of statusAnswer still
        // reports the old value.
        const VpnStatus answer = statusAnswer;
        if (holdStatus) {
            auto wait = gate;
            co_await wait.wait();
        }
        co_return answer;
    }
    QCoro::Task<QString> coreVersion() override { co_return QString(); }
    QCoro::Task<QString> sharedDirectory() override { co_return QString(); }
    QCoro::Task<QList<InstalledApp>> installedApps() override { co_return QList<InstalledApp>(); }
    QCoro::Task<> removeProfile() override
    {
        m_calls->append(QStringLiteral("removeProfile"));
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        closeStreams();
        co_return;
    }

private:
    std::shared_ptr<QStringList> m_calls;
};

} // namespace norva::fakes
