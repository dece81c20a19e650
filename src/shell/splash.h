#pragma once
// What the splash screen does while the logo shows: run the start-up task
// under a time limit, keep the logo up for a minimum time, then lead on to
// "/home" (the redirect turns that into "/auth" when signed out) or, when
// the task failed or took too long, to "/retry".

#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace norva {

struct SplashTiming {
    std::chrono::milliseconds minDisplay{800};
    std::chrono::milliseconds timeout{10000};
    // The plain wait of `minDisplay`; tests replace it to decide when it ends.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> wait;
};

// 800 ms and 10 s with a timer wait; tests override it.
extern const Provider<SplashTiming> splashTimingProvider;

inline constexpr const char *kStartupTimeoutMessage = "the start-up task did not finish in time";

// Runs the start-up task (limited to `timeout`; it keeps running after that)
// and the minimum wait together, waits for both, and returns where to go:
// "/home", or "/retry" when the task failed or timed out.
QCoro::Task<QString> runSplashStartup(ProviderContainer &container);

// The splash screen's state: runStartup() once when the screen is built; the
// router is told where to go only while this object (and so the screen) lives.
class SplashStartup : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SplashStartup(QObject *parent = nullptr);
    Q_INVOKABLE void runStartup();

Q_SIGNALS:
    // Where the splash led (after the router was told).
    void finished(const QString &target);

private:
    bool m_started = false;
};

} // namespace norva
