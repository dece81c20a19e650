#pragma once
// A TCP probe whose answers a test scripts, on a clock of its own.
//
// Time is virtual: each connection attempt is due at (now + its delay, or
// the time-out when that comes first). One turn of the event loop at a time,
// the earliest due attempt is settled and the clock jumps to its time, so a
// 600 ms time-out costs no real time and the times the ping reads are exact.
// The probe counts what is open (attempts in flight and sockets not yet
// destroyed) and records the peak.

#include "core/async.h"
#include "locations/gateway_ping.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <memory>
#include <utility>

namespace norva::fakes {

class ScriptedProbe : public TcpProbe {
public:
    // One attempt: answered after `ms`, or failed (refused) after `ms`.
    struct Attempt {
        int ms = 0;
        bool answers = false;
    };
    static Attempt answer(int ms) { return {ms, true}; }
    static Attempt refuse(int ms = 1) { return {ms, false}; }
    // Never answers: ends with the caller's time-out.
    static Attempt silent() { return {1000000, false}; }

    // Scripts the attempts on (host, port) in order; attempts beyond the
    // script (and on unscripted targets) are silent.
    void script(const QString &host, quint16 port, QList<Attempt> attempts)
    {
        m_scripts[key(host, port)] = std::move(attempts);
    }

    qint64 now() const { return m_state->now; }
    PingClock clock() const
    {
        return [state = m_state]() { return state->now; };
    }
    int open() const { return m_state->open; }
    int peakOpen() const { return m_state->peak; }
    // Every attempt as "host:port@ms" in the order they started.
    const QStringList &attempts() const { return m_attempts; }
    int attemptsOn(const QString &host) const
    {
        int count = 0;
        for (const QString &attempt : m_attempts)
            count += attempt.startsWith(host + u':') ? 1 : 0;
        return count;
    }

    // While paused the clock stands still and no attempt is settled.
    void pause() { m_state->paused = true; }
    void resume()
    {
        m_state->paused = false;
        if (!m_state->queue.empty())
            schedule(m_state);
    }

    // Runs when an attempt starts, before it is scheduled.
    std::function<void(const QString &host, quint16 port)> onAttempt;

    // The probe's own clock settles the attempt, so the owner is not needed.
    QCoro::Task<std::unique_ptr<QTcpSocket>> connect(ScopeGuard, QString host, quint16 port,
                                                     std::chrono::milliseconds timeout) override
    {
        if (onAttempt)
            onAttempt(host, port);
        m_attempts.append(QStringLiteral("%1:%2@%3").arg(host).arg(port).arg(m_state->now));
        const QString target = key(host, port);
        const int index = m_used[target]++;
        const QList<Attempt> &script = m_scripts[target];
        const Attempt attempt = index < script.size() ? script.at(index) : silent();
        const bool answers = attempt.answers && attempt.ms < timeout.count();
        const qint64 due = m_state->now + std::min<qint64>(attempt.ms, timeout.count());

        std::shared_ptr<State> state = m_state;
        SharedCompletion<bool> settled;
        state->queue.emplace(std::make_pair(due, state->sequence++), std::make_pair(settled, answers));
        ++state->open;
        state->peak = std::max(state->peak, state->open);
        schedule(state);

        const bool connected = co_await settled.wait();
        if (!connected) {
            --state->open;
            throw ProbeFailed("scripted: no answer");
        }
        co_return std::unique_ptr<QTcpSocket>(new CountedSocket(state));
    }

private:
    struct State {
        qint64 now = 0;
        quint64 sequence = 0;
        int open = 0;
        int peak = 0;
        bool tickPending = false;
        bool paused = false;
        std::map<std::pair<qint64, quint64>, std::pair<SharedCompletion<bool>, bool>> queue;
        QObject context;
    };

    // A socket that is never connected; it only counts as open while it lives.
    class CountedSocket : public QTcpSocket {
    public:
        explicit CountedSocket(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        ~CountedSocket() override { --m_state->open; }

    private:
        std::shared_ptr<State> m_state;
    };

    static QString key(const QString &host, quint16 port) { return host + u':' + QString::number(port); }

    static void schedule(const std::shared_ptr<State> &state)
    {
        if (state->tickPending)
            return;
        state->tickPending = true;
        std::weak_ptr<State> weak = state;
        QTimer::singleShot(0, &state->context, [weak]() {
            auto state = weak.lock();
            if (!state)
                return;
            state->tickPending = false;
            if (state->queue.empty() || state->paused)
                return;
            auto first = state->queue.begin();
            state->now = std::max(state->now, first->first.first);
            auto [completion, answers] = first->second;
            state->queue.erase(first);
            if (!state->queue.empty())
                schedule(state);
            completion.complete(answers);
        });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    QHash<QString, QList<Attempt>> m_scripts;
    QHash<QString, int> m_used;
    QStringList m_attempts;
};

} // namespace norva::fakes
