#include "backend/probes.h"

#include "core/async.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

#include <functional>
#include <memory>

namespace norva {

namespace {

// Resumes once `ready()` holds (checked on each of the reply's signals) or
// after `limit`; true when ready. The caller is resumed from the event loop,
// never from inside the reply's own signal. The wait's wake-ups are the
// caller's own (its reply, a timer), so it goes through `owner`: when the
// owner goes it ends with TaskCancelled instead of staying suspended.
QCoro::Task<bool> waitUntil(QNetworkReply *reply, std::function<bool()> ready, std::chrono::milliseconds limit,
                            ScopeGuard owner)
{
    if (ready())
        co_return true;
    SharedCompletion<bool> completion;
    const auto settle = [completion](bool value) { completeOnLaterTurn(nullptr, completion, value); };
    auto context = std::make_unique<QObject>();
    const auto check = [ready, settle]() {
        if (ready())
            settle(true);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context.get(), check);
    QObject::connect(reply, &QIODevice::readyRead, context.get(), check);
    QObject::connect(reply, &QNetworkReply::finished, context.get(), check);
    QObject::connect(reply, &QNetworkReply::requestSent, context.get(), check);
    QTimer::singleShot(limit, context.get(), [settle]() { settle(false); });
    auto waiting = owner.wait(completion);
    const bool result = co_await std::move(waiting);
    co_return result;
}

bool hasHeaders(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || reply->isFinished();
}

// A fresh client per probe: nothing is shared with any other request.
struct ProbeClient {
    std::unique_ptr<QNetworkAccessManager> network = std::make_unique<QNetworkAccessManager>();
    QNetworkReply *reply = nullptr;
    // The request has gone out: the connection (and its handshake) is made.
    std::shared_ptr<bool> sent = std::make_shared<bool>(false);

    ProbeClient(const QString &url, const ProbeSettings &settings)
    {
        QNetworkRequest request{QUrl(url)};
        request.setSslConfiguration(settings.ssl);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        reply = network->get(request);
        QObject::connect(reply, &QNetworkReply::requestSent, reply, [sent = sent]() { *sent = true; });
    }
    // Dropped at once: open connections go with the manager.
    ~ProbeClient()
    {
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
        network.release()->deleteLater();
    }
};

// The two waits before a reply's headers: first for the connection (until
// the request is sent), then, from there, for the headers. Each phase has
// its own limit, so a slow connection does not eat the server's time to
// answer. True when the headers (or the reply's end) arrived in time.
QCoro::Task<bool> waitForHeaders(QNetworkReply *reply, std::shared_ptr<bool> sent,
                                 std::chrono::milliseconds connectLimit, std::chrono::milliseconds headerLimit,
                                 ScopeGuard owner)
{
    auto connected = waitUntil(
        reply, [reply, sent]() { return *sent || hasHeaders(reply); }, connectLimit, owner);
    if (!co_await std::move(connected))
        co_return false;
    auto headers = waitUntil(
        reply, [reply]() { return hasHeaders(reply); }, headerLimit, owner);
    const bool arrived = co_await std::move(headers);
    co_return arrived;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> readBodyWithIdleTimeout(ScopeGuard owner, QNetworkReply *reply,
                                                               std::chrono::milliseconds idleTimeout, qint64 maxBytes,
                                                               std::chrono::milliseconds timeLimit)
{
    const bool bounded = timeLimit != std::chrono::milliseconds::max();
    const QDeadlineTimer deadline = bounded ? QDeadlineTimer(timeLimit) : QDeadlineTimer(QDeadlineTimer::Forever);
    QByteArray collected;
    for (;;) {
        auto limit = idleTimeout;
        if (bounded)
            limit = std::min(limit, std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        auto wait = waitUntil(
            reply, [reply]() { return reply->bytesAvailable() > 0 || reply->isFinished(); }, limit, owner);
        const bool moved = co_await std::move(wait);
        if (!moved)
            co_return std::nullopt;
        collected += reply->readAll();
        if (collected.size() > maxBytes)
            co_return std::nullopt;
        if (reply->isFinished() && reply->bytesAvailable() == 0) {
            // A status of 400 or more is an error to Qt, not to a probe.
            const int code = static_cast<int>(reply->error());
            const bool statusOnly = (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
            if (reply->error() != QNetworkReply::NoError && !statusOnly)
                co_return std::nullopt;
            co_return collected;
        }
        if (deadline.hasExpired())
            co_return std::nullopt;
    }
}

QCoro::Task<bool> checkHeartbeat(ScopeGuard owner, QString host, ProbeSettings settings)
{
    ProbeClient client(QStringLiteral("https://") + host + QStringLiteral("/heartbeat"), settings);
    QNetworkReply *reply = client.reply;
    auto headers = waitForHeaders(reply, client.sent, settings.connectTimeout, settings.headerTimeout, owner);
    if (!co_await std::move(headers))
        co_return false;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return false;
    const bool up = status.toInt() == 200;
    // Drain the body for a while; how it ends does not matter.
    auto drained = waitUntil(
        reply,
        [reply]() {
            reply->readAll();
            return reply->isFinished();
        },
        settings.drainLimit, owner);
    co_await std::move(drained);
    co_return up;
}

QCoro::Task<RelayBytes> fetchRelayBytes(ScopeGuard owner, QString url, ProbeSettings settings)
{
    ProbeClient client(url, settings);
    QNetworkReply *reply = client.reply;
    auto headers = waitForHeaders(reply, client.sent, settings.connectTimeout, settings.headerTimeout, owner);
    if (!co_await std::move(headers))
        co_return RelayBytes{};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return RelayBytes{};
    auto read = readBodyWithIdleTimeout(owner, reply, settings.idleTimeout, settings.maxBodyBytes,
                                        settings.bodyTimeLimit);
    const std::optional<QByteArray> body = co_await std::move(read);
    if (!body)
        co_return RelayBytes{};
    co_return RelayBytes{*body, status.toInt()};
}

} // namespace norva
