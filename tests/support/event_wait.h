#pragma once
// Waiting for events without spinning, for the tests and the fuzz drivers.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace norva::test {

// Handles the events that arrive within `wait`, sleeping until one does.
// QCoreApplication::processEvents(flags, maxTime) ignores WaitForMoreEvents
// and returns at once when nothing is pending, so a loop around it spins a
// core for as long as it waits; this one blocks, and a timer ends the wait.
inline void waitForEvents(std::chrono::milliseconds wait)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(wait);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace norva::test
