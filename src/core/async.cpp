#include "core/async.h"

#include "core/logging.h"

#include <QCoro/QCoroTimer>

namespace norva {

namespace {
DetachedFailureHandler &failureHandler()
{
    static DetachedFailureHandler handler;
    return handler;
}
} // namespace

QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

void setDetachedFailureHandler(DetachedFailureHandler handler)
{
    failureHandler() = std::move(handler);
}

void reportDetachedFailure(const QString &what, const QString &error)
{
    if (const auto &handler = failureHandler()) {
        try {
            handler(what, error);
            return;
        } catch (...) {
            // fall through to the default log line
        }
    }
    qCWarning(lcAsync).noquote() << what << "failed:" << error;
}

QString describeException(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace norva
