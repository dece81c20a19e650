/*
 * Passes time or drains queued calls by turning the event loop in 5 ms waits.
 */
#include "support/test_support.h"

namespace norva::test {

void spin(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count())
        waitForEvents(std::chrono::milliseconds(5));
}

void flushEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        bool ran = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&ran]() { ran = true; }, Qt::QueuedConnection);
        // The posted call writes to `ran` by reference, so the loop may not leave earlier.
        while (!ran)
            waitForEvents(std::chrono::milliseconds(5));
    }
}

} // namespace norva::test
