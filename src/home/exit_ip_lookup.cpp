// The public-IP lookup: the HTTP exchange with the lookup service and the
// reading of its answer. Kept apart from the notifier, which depends on the
// connection state, so that the reading can be exercised on its own.

#include "home/exit_ip_lookup.h"

#include "core/async.h"
#include "core/bounded_json.h"
#include "home/home_logging.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace norva {

namespace {

class IpCheckError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converting to QString is what runs the decoder, so hasError() may be asked only afterwards. Bad
// bytes would otherwise stay in the text as replacement characters.
QString decodeUtf8Strictly(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw IpCheckError("IP check body is not valid UTF-8");
    return text;
}

} // namespace

// Makes one GET and gives the status and body, or throws when there is no usable answer. The
// reply's signals and one timer race to call end(); the coroutine sleeps until the first of them
// wins, then collects the result and tears everything down. The manager is new for each call, so
// no connection opened for an earlier lookup, perhaps outside the tunnel, is reused.
QCoro::Task<IpCheckResult> HttpIpLookupService::fetchIpCheck(ScopeGuard owner, QString url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        throw IpCheckError("IP check URL is not a valid http(s) URL");

    // A copy, so that nothing after the wait reads the service object.
    const IpCheckLimits limits = m_limits;
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(parsed);
    // The answer depends on the route of the moment, so a cached one could show the address of an
    // earlier connection.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply *reply = manager->get(request);

    // Shared by this frame and the signal handlers. The phase is the message that the deadline
    // reports if it fires now; it must point to text that outlives the exchange, such as a
    // literal.
    struct Exchange {
        SharedCompletion<> done;
        QByteArray body;
        const char *phase = "";
        std::optional<QString> failure;
        bool ended = false;
    };
    auto exchange = std::make_shared<Exchange>();
    // Owns every connection and timer below; destroyed before the reply is
    // aborted. The waiting coroutine resumes on a later turn of the event
    // loop, never inside one of the reply's signals.
    auto guard = std::make_unique<QObject>();
    QObject *context = guard.get();
    auto *deadline = new QTimer(context);
    deadline->setSingleShot(true);
    // Only the first call counts. A finished signal that follows a timeout or an oversized body
    // cannot erase the failure already recorded.
    const auto end = [exchange, context](std::optional<QString> failure) {
        if (exchange->ended)
            return;
        exchange->ended = true;
        exchange->failure = std::move(failure);
        completeOnLaterTurn(context, exchange->done);
    };
    // Restarting the one timer gives each phase its full limit, instead of one limit for the whole
    // exchange.
    const auto startPhase = [exchange, deadline](const char *phase, std::chrono::milliseconds limit) {
        exchange->phase = phase;
        deadline->start(limit);
    };
    QObject::connect(deadline, &QTimer::timeout, context,
                     [end, exchange]() { end(QString::fromLatin1(exchange->phase)); });
    QObject::connect(reply, &QNetworkReply::requestSent, context, [startPhase, limits]() {
        startPhase("IP check timed out waiting for the response", limits.responseTimeout);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, [reply, end, startPhase, limits]() {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses a body announced as too large before reading it. The header may be missing, so
        // the bytes are counted as they arrive too.
        if (length.isValid() && length.toLongLong() > limits.maxBodyBytes) {
            end(QStringLiteral("IP check body is too large"));
            return;
        }
        startPhase("IP check timed out reading the body", limits.bodyTimeout);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, exchange, end, limits]() {
        if (exchange->ended)
            return;
        // Asks for at most one byte beyond the limit, enough to prove the body too large without
        // storing more. With a limit of 100 and 60 bytes held, it reads up to 41; a total of 101
        // ends the exchange.
        exchange->body += reply->read(limits.maxBodyBytes + 1 - exchange->body.size());
        if (exchange->body.size() > limits.maxBodyBytes)
            end(QStringLiteral("IP check body is too large"));
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [end]() { end(std::nullopt); });
    startPhase("IP check timed out connecting", limits.connectTimeout);

    // The reply and the timers that wake this wait belong to this frame: the
    // owner's guard ends it when the owner goes or the loop has stopped.
    try {
        // Throws when the owner is gone; the handler then does the same teardown as the normal
        // path and passes the exception on.
        co_await owner.wait(exchange->done);
    } catch (...) {
        guard.reset();
        reply->abort();
        reply->deleteLater();
        manager.release()->deleteLater();
        throw;
    }

    std::optional<int> status;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttribute.isValid())
        status = statusAttribute.toInt();
    // The outcome is copied before abort(), which on an unfinished reply would replace the error
    // with a cancellation.
    const bool finished = reply->isFinished();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    // Picks up bytes still buffered when the reply finished, under the same limit; this is why the
    // size is checked once more below.
    if (!exchange->failure && finished && exchange->body.size() <= limits.maxBodyBytes)
        exchange->body += reply->read(limits.maxBodyBytes + 1 - exchange->body.size());
    // Close forcibly in every case.
    guard.reset();
    reply->abort();
    reply->deleteLater();
    // The manager is the reply's parent, so destroying it at once would take the reply along; both
    // are left to the event loop.
    manager.release()->deleteLater();

    if (exchange->failure)
        throw IpCheckError(exchange->failure->toStdString());
    if (exchange->body.size() > limits.maxBodyBytes)
        throw IpCheckError("IP check body is too large");
    // An HTTP error status is an answer; anything else that went wrong is not.
    if (error != QNetworkReply::NoError && !status)
        throw IpCheckError(("IP check failed: " + errorText).toStdString());
    IpCheckResult result;
    result.statusCode = status;
    result.body = decodeUtf8Strictly(exchange->body);
    co_return result;
}

// Reduces every failure except cancellation to an empty result, which the caller takes as a reason
// to retry. The service is held by reference, so the caller must keep it alive until the task
// ends.
QCoro::Task<std::optional<QString>> lookupPublicIp(ScopeGuard owner, IpLookupService &lookup, QString url)
{
    try {
        const IpCheckResult result = co_await lookup.fetchIpCheck(owner, url);
        // A missing status also compares unequal to 200, so it gives no address.
        if (result.statusCode != 200 || !result.body || result.body->isEmpty())
            co_return std::nullopt;
        const std::string text = result.body->toStdString();
        JsonReadError error = JsonReadError::none;
        const nlohmann::json json = parseJsonBounded<nlohmann::json>(text, &error);
        if (error == JsonReadError::tooDeep) {
            qCWarning(lcHome) << "IP lookup answer nested deeper than" << kMaxJsonDepth << "levels; ignored";
            co_return std::nullopt;
        }
        if (!json.is_object())
            co_return std::nullopt;
        const auto member = json.find("ip");
        if (member == json.end() || member->is_null())
            co_return std::nullopt;
        // A value that is not a string is taken as its JSON text: the number 42 becomes "42".
        const QString value = member->is_string() ? QString::fromStdString(member->get<std::string>())
                                                  : QString::fromStdString(member->dump());
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty())
            co_return std::nullopt;
        co_return std::optional<QString>(trimmed);
    } catch (const TaskCancelled &) {
        throw; // the owner went: there is nobody to answer
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace norva
