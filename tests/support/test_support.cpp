#include "support/test_support.h"

namespace norva::test {

void spin(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void flushEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        bool ran = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran]() { ran = true; }, Qt::QueuedConnection);
        while (!ran)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

} // namespace norva::test
