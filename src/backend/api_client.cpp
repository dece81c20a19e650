#include "backend/api_client.h"

#include "backend/access_key_store.h"
#include "backend/backend_logging.h"
#include "backend/remote_config.h"
#include "core/async.h"
#include "core/bounded_json.h"
#include "core/client_environment.h"
#include "core/json_members.h"
#include "core/l10n/l10n.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"

#include <QIODevice>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>

namespace norva {

std::chrono::milliseconds defaultRetryDelay(int attempt)
{
    using namespace std::chrono_literals;
    return 300ms + 500ms * attempt;
}

std::chrono::milliseconds requestDeadline(const ApiTransportSettings &settings)
{
    return settings.connectTimeout + 3 * settings.receiveTimeout;
}

bool shouldRetry(const HttpTransportError &error, int attempt, bool noRetry, const QByteArray &method, int maxRetries)
{
    if (attempt >= maxRetries || noRetry || error.apiException())
        return false;
    switch (error.kind()) {
    case TransportErrorKind::connectionTimeout:
    case TransportErrorKind::receiveTimeout:
    case TransportErrorKind::connectionError:
        return true;
    case TransportErrorKind::unclassified:
        return !error.response() && method.toUpper() == "GET";
    default:
        return false;
    }
}

namespace {

QString bodyTextOf(const OrderedJson &data)
{
    if (data.is_null())
        return QString();
    return QString::fromStdString(data.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

} // namespace

ApiResponse unwrapResponse(ApiResponse response)
{
    const int status = response.status;
    const OrderedJson *body = response.data.is_object() ? &response.data : nullptr;
    std::optional<QString> exception;
    if (body) {
        const auto payload = body->find("response");
        if (payload != body->end() && payload->is_object())
            exception = textIfString(*payload, "exception");
    }
    const auto reject = [&](ApiException api) {
        throw HttpTransportError(TransportErrorKind::badResponse, api.message(),
                                 HttpTransportError::Response{status, bodyTextOf(response.data)}, std::move(api));
    };
    if (status >= 400)
        reject(ApiException(QStringLiteral("HTTP %1").arg(status), status, std::nullopt, exception));
    if (body && body->contains("code")) {
        const OrderedJson &code = (*body)["code"];
        if (!(code.is_string() && code.get<std::string>() == "OK")) {
            const QString codeText = code.is_string() ? QString::fromStdString(code.get<std::string>())
                                                      : QString::fromStdString(code.dump());
            reject(ApiException(QStringLiteral("Server code ") + codeText, status, codeText, exception));
        }
        const auto payload = body->find("response");
        OrderedJson unwrapped = payload != body->end() ? *payload : OrderedJson(nullptr);
        response.data = std::move(unwrapped);
    }
    return response;
}

QString maskedHeaderText(const HeaderList &headers)
{
    QStringList pairs;
    for (const auto &[name, value] : headers) {
        const QByteArray lower = name.toLower();
        const bool secret = lower == "x-access-key" || lower == "x-hwid" || lower == "x-device-name";
        pairs << QString::fromUtf8(name) + QStringLiteral(": ")
                     + (secret ? QStringLiteral("⟨redacted⟩") : QString::fromUtf8(value));
    }
    return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// ------------------------------------------------------------- the exchange

namespace {

// Watches one reply: the connect and receive time-outs, the pin check at the
// handshake (and on the response of a reused connection) and the body cap.
// Whatever it aborts for is kept in `reason`. It lives in the frame of its
// try: once the try has ended, its timers and its links to the reply are
// gone with it, so nothing of it acts on a reply nobody waits for.
//
// The connect limit covers only the making of a new TLS connection: from
// the stack's "started connecting" to the end of the handshake, before the
// request is written. A request that goes out on a kept-alive connection has
// a ready connection at once, and one that has been written is governed by
// the receive limit and the deadline alone, so a connect time-out never
// follows a request the server may have received. Over plain http the stack
// reports nothing between starting a connection and the answer: the receive
// limit covers that wait too.
class ExchangeWatch : public QObject {
public:
    ExchangeWatch(QNetworkReply *reply, const CertificatePinner &pinner, const ApiTransportSettings &settings)
        : m_reply(reply), m_pinner(pinner), m_maxBytes(settings.maxResponseBytes),
          m_connectTimeout(settings.connectTimeout), m_receiveTimeout(settings.receiveTimeout)
    {
        m_connectTimer.setSingleShot(true);
        m_receiveTimer.setSingleShot(true);
        m_deadlineTimer.setSingleShot(true);
        const qint64 connectLimit = settings.connectTimeout.count();
        const qint64 receiveLimit = settings.receiveTimeout.count();
        const std::chrono::milliseconds deadline = requestDeadline(settings);
        connect(&m_deadlineTimer, &QTimer::timeout, this, [this, deadline]() {
            abortFor(TransportErrorKind::receiveTimeout,
                     QStringLiteral("the response took longer than %1 ms in all").arg(deadline.count()));
        });
        connect(&m_connectTimer, &QTimer::timeout, this, [this, connectLimit]() {
            abortFor(TransportErrorKind::connectionTimeout,
                     QStringLiteral("the connection took longer than %1 ms").arg(connectLimit));
        });
        connect(&m_receiveTimer, &QTimer::timeout, this, [this, receiveLimit]() {
            abortFor(TransportErrorKind::receiveTimeout, QStringLiteral("no data for %1 ms").arg(receiveLimit));
        });
        // The stack starts the request on the event loop's next turn; the
        // limits run from then on (queued behind that start), so a loop that
        // is busy before the request has even started (a window loading)
        // does not use them up. Until the stack says it opens a new
        // connection, the request waits for a connection that is ready
        // (kept alive) or for its answer.
        QMetaObject::invokeMethod(
            this,
            [this, deadline]() {
                if (m_reason)
                    return;
                m_deadlineTimer.start(deadline);
                if (!m_ready && !m_connectTimer.isActive())
                    m_receiveTimer.start(m_receiveTimeout);
            },
            Qt::QueuedConnection);

        const bool https = reply->url().scheme() == QLatin1String("https");
        m_pinChecked = !https;
        if (https) {
            connect(reply, &QNetworkReply::socketStartedConnecting, this, [this]() {
                if (m_ready || m_reason)
                    return;
                m_receiveTimer.stop();
                m_connectTimer.start(m_connectTimeout);
            });
        }
        connect(reply, &QNetworkReply::encrypted, this, [this]() {
            // Runs while the network thread waits: the request is not yet
            // written, so a rejected server never sees the headers.
            checkPin();
            if (!m_reason)
                ready();
        });
        connect(reply, &QNetworkReply::requestSent, this, [this]() { ready(); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (sent > 0)
                ready();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this]() {
            if (!m_pinChecked)
                checkPin(); // a reused connection: no handshake this time
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_maxBytes)
                tooLarge();
            ready();
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            if (received > m_maxBytes)
                tooLarge();
            ready();
        });
    }

    const std::optional<std::pair<TransportErrorKind, QString>> &reason() const { return m_reason; }

private:
    // The connection carries the request (or already the answer): from here
    // on only silence counts. Every sign of progress starts it anew.
    void ready()
    {
        m_ready = true;
        m_connectTimer.stop();
        if (!m_reason)
            m_receiveTimer.start(m_receiveTimeout);
    }

    void checkPin()
    {
        m_pinChecked = true;
        const QByteArray der = m_reply->sslConfiguration().peerCertificate().toDer();
        if (m_pinner.isEmpty() || m_pinner.acceptsCertificate(der, m_reply->url().host()))
            return;
        abortFor(TransportErrorKind::badCertificate,
                 QStringLiteral("the server's certificate is not pinned for ") + m_reply->url().host());
    }

    void tooLarge()
    {
        abortFor(TransportErrorKind::badResponse,
                 QStringLiteral("the response is larger than %1 bytes").arg(m_maxBytes));
    }

    void abortFor(TransportErrorKind kind, const QString &message)
    {
        if (m_reason)
            return;
        m_reason.emplace(kind, message);
        m_connectTimer.stop();
        m_receiveTimer.stop();
        m_deadlineTimer.stop();
        m_reply->abort();
    }

    QNetworkReply *m_reply;
    const CertificatePinner &m_pinner;
    qint64 m_maxBytes;
    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_receiveTimeout;
    QTimer m_connectTimer;
    QTimer m_receiveTimer;
    QTimer m_deadlineTimer;
    bool m_pinChecked = false;
    bool m_ready = false;
    std::optional<std::pair<TransportErrorKind, QString>> m_reason;
};

TransportErrorKind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    // The server dropped the connection and the stack would have sent the
    // request again on its own (see OneShotBody).
    case QNetworkReply::ContentReSendError:
        return TransportErrorKind::connectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TransportErrorKind::connectionTimeout;
    case QNetworkReply::OperationCanceledError:
        return TransportErrorKind::cancelled;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return TransportErrorKind::badResponse;
    default:
        // A certificate the platform refuses lands here too.
        return TransportErrorKind::unclassified;
    }
}

// The bytes of one request, readable once. Qt's HTTP stack sends a request
// again by itself when the server drops the connection before answering; it
// can do that only by rewinding the body, which this device refuses, so the
// stack reports ContentReSendError instead. The retry then is one of ours:
// counted against the retry rule and logged like every try.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes, QObject *parent) : QIODevice(parent), m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::bytesAvailable() == 0; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_bytes.size()) - m_read);
        if (count <= 0)
            return m_read >= m_bytes.size() ? -1 : 0;
        memcpy(data, m_bytes.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

// Statuses of 400 and more come as errors of these ranges; they are
// responses all the same.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

bool isJsonType(const QVariant &contentType)
{
    const QString type = contentType.toString().section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type == QLatin1String("application/json") || type == QLatin1String("text/json")
           || type.endsWith(QLatin1String("+json"));
}

// A JSON body decoded, any other body as a JSON text. A JSON body nested
// deeper than kMaxJsonDepth is no answer at all: nullopt.
std::optional<OrderedJson> decodeBody(const QByteArray &bytes, bool json)
{
    if (json) {
        if (bytes.trimmed().isEmpty())
            return OrderedJson(nullptr);
        JsonReadError error = JsonReadError::none;
        OrderedJson decoded = parseJsonBounded(bytes, &error);
        if (error == JsonReadError::tooDeep)
            return std::nullopt;
        if (!decoded.is_discarded())
            return decoded;
        // Not JSON after all: keep it as text, the readers of the payload fail on it.
    }
    return OrderedJson(bytes.toStdString());
}

// Ends the reply of a try. A reply still running when its try ends (its
// owner went) is aborted at once: without its watch nothing would check the
// server's pin any more, and no one reads its answer.
struct EndReply {
    void operator()(QNetworkReply *reply) const
    {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

} // namespace

ApiHttpClient::ApiHttpClient(QString baseUrl, ApiHeadersInterceptor headers, CertificatePinner pinner,
                             ApiTransportSettings settings)
    : m_baseUrl(std::move(baseUrl)), m_headers(std::move(headers)), m_pinner(std::move(pinner)),
      m_settings(std::move(settings)), m_network(newNetwork())
{
}

std::shared_ptr<QNetworkAccessManager> ApiHttpClient::newNetwork()
{
    auto network = std::make_shared<QNetworkAccessManager>();
    network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    network->setStrictTransportSecurityEnabled(false);
    return network;
}

ApiHttpClient::~ApiHttpClient() = default;

QString ApiHttpClient::fullUri(const ApiRequest &request) const
{
    QUrl url = QUrl(m_baseUrl).resolved(QUrl(request.path));
    if (!request.query.isEmpty()) {
        QUrlQuery query;
        query.setQueryItems(request.query);
        url.setQuery(query);
    }
    return url.toString(QUrl::FullyEncoded);
}

QString ApiHttpClient::bodyText(const OrderedJson &data, qsizetype size, bool sensitive) const
{
    if (sensitive)
        return size > 0 ? QStringLiteral("(%1 bytes, not logged)").arg(size) : QString();
    return bodyTextOf(data);
}

void ApiHttpClient::log(bool error, const QString &line) const
{
    if (error)
        qCCritical(lcBackend).noquote() << line;
    else
        qCDebug(lcBackend).noquote() << line;
}

QCoro::Task<ApiResponse> ApiHttpClient::send(ApiRequest request)
{
    auto self = shared_from_this(); // requests finish on the client they started on
    const HeaderList headers = m_headers.headersFor();
    const QString uri = fullUri(request);
    const qsizetype requestSize = request.body ? qsizetype(request.body->dump().size()) : 0;
    log(false, QStringLiteral("[HTTP request] %1 %2\nheaders: %3\nbody: %4")
                   .arg(QString::fromLatin1(request.method), uri, maskedHeaderText(headers),
                        request.body ? bodyText(*request.body, requestSize, request.sensitive) : QString()));

    std::optional<HttpTransportError> error;
    ApiResponse response;
    try {
        response = co_await exchange(request, headers);
    } catch (const HttpTransportError &e) {
        error = e;
    }

    if (error) {
        if (shouldRetry(*error, request.retryAttempt, request.noRetry, request.method)) {
            const auto pause = m_settings.retryDelay(request.retryAttempt);
            if (m_owner)
                co_await m_owner->delay(pause);
            else
                co_await delay(pause);
            ApiRequest next = request;
            next.retryAttempt += 1;
            try {
                co_return co_await send(std::move(next));
            } catch (const HttpTransportError &e) {
                error = e; // the last try's error passes this try's steps too
            }
        }
        const auto &failed = error->response();
        log(true,
            QStringLiteral("[HTTP error] %1 %2 %3: %4\nbody: %5")
                .arg(QString::fromLatin1(request.method), uri, failed ? QString::number(failed->status) : QString(),
                     error->message().value_or(QStringLiteral("null")),
                     failed ? (request.sensitive ? QStringLiteral("(not logged)") : failed->bodyText) : QString()));
        throw HttpTransportError(*error);
    }

    ApiResponse unwrapped = unwrapResponse(std::move(response));
    log(false, QStringLiteral("[HTTP response] %1 %2 %3\nbody: %4")
                   .arg(QString::fromLatin1(request.method), uri, QString::number(unwrapped.status),
                        bodyText(unwrapped.data, unwrapped.bodySize, request.sensitive)));
    co_return unwrapped;
}

QCoro::Task<ApiResponse> ApiHttpClient::exchange(ApiRequest request, HeaderList headers)
{
    QNetworkRequest networkRequest{QUrl(fullUri(request))};
    for (const auto &[name, value] : headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setSslConfiguration(m_settings.ssl);

    QByteArray body;
    if (request.body) {
        body = QByteArray::fromStdString(request.body->dump());
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    }
    // Every request, a GET too, goes with a body the stack cannot send twice.
    networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // The manager stays alive until this try is over, even when a time-out
    // below has replaced it for the tries that follow.
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    auto *oneShot = new OneShotBody(std::move(body), nullptr);
    QNetworkReply *reply = network->sendCustomRequest(networkRequest, request.method, oneShot);
    oneShot->setParent(reply);
    const std::unique_ptr<QNetworkReply, EndReply> owner(reply);
    // Destroyed before the reply is ended (declared after it).
    ExchangeWatch watch(reply, m_pinner, m_settings);

    if (!reply->isFinished()) {
        // Resumes on a later turn of the event loop, never inside the
        // reply's own signal: the end of this try may release the last
        // holder of the manager, and with it the reply.
        SharedCompletion<> finished;
        QObject::connect(
            reply, &QNetworkReply::finished, &watch, [finished]() mutable { finished.complete(); },
            Qt::QueuedConnection);
        if (m_owner)
            co_await m_owner->wait(finished);
        else
            co_await finished.wait();
    }

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<HttpTransportError::Response> seen;
    if (statusAttribute.isValid())
        seen = HttpTransportError::Response{statusAttribute.toInt(), QString()};

    if (const auto &reason = watch.reason()) {
        // Aborting a reply leaves a stalled connection (a handshake that
        // never ends) in the manager, and the next request would queue
        // behind it: later tries start over with a new manager, so over new
        // connections. The old one goes once its last try has ended.
        const bool stalled = reason->first == TransportErrorKind::connectionTimeout
                             || reason->first == TransportErrorKind::receiveTimeout;
        if (stalled && m_network == network)
            m_network = newNetwork();
        throw HttpTransportError(reason->first, reason->second, seen);
    }

    const QNetworkReply::NetworkError networkError = reply->error();
    if (networkError != QNetworkReply::NoError && !(isHttpStatusError(networkError) && seen))
        throw HttpTransportError(kindOf(networkError), reply->errorString(), seen);
    if (!seen)
        throw HttpTransportError(TransportErrorKind::badResponse, QStringLiteral("no HTTP status"));

    const QByteArray bytes = reply->readAll();
    if (bytes.size() > m_settings.maxResponseBytes)
        throw HttpTransportError(TransportErrorKind::badResponse, QStringLiteral("the response is too large"), seen);
    ApiResponse response;
    response.status = seen->status;
    response.bodySize = bytes.size();
    std::optional<OrderedJson> decoded = decodeBody(bytes,
                                                    isJsonType(reply->header(QNetworkRequest::ContentTypeHeader)));
    if (!decoded)
        throw HttpTransportError(TransportErrorKind::badResponse,
                                 QStringLiteral("the response is nested deeper than %1 levels").arg(kMaxJsonDepth),
                                 seen);
    response.data = std::move(*decoded);
    co_return response;
}

QCoro::Task<ApiResponse> ApiClient::get(QString path, QueryList query, bool sensitive) const
{
    ApiRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.query = std::move(query);
    request.sensitive = sensitive;
    return m_http->send(std::move(request));
}

QCoro::Task<ApiResponse> ApiClient::post(QString path, OrderedJson body, bool sensitive) const
{
    ApiRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    request.sensitive = sensitive;
    return m_http->send(std::move(request));
}

std::shared_ptr<ApiHttpClient> buildApiHttpClient(const RemoteConfig &config, std::shared_ptr<AccessKeyStore> keys,
                                                  const ClientEnvironment &environment,
                                                  std::shared_ptr<SettingsStore> settings,
                                                  ApiTransportSettings transport)
{
    ApiHeadersInterceptor headers;
    headers.hwid = hwidHeader(environment.deviceId);
    headers.deviceName = deviceNameHeader(environment);
    headers.appVersion = environment.appVersion;
    headers.userAgent = userAgentHeader(environment);
    headers.acceptLanguage = [settings, systemLocale = transport.systemLocaleName]() {
        // The language choice's own reading: a stored value that is not a
        // usable text falls back to the system's language.
        const std::optional<LocaleId> chosen = settings ? readLocaleOverride(*settings) : std::nullopt;
        return acceptLanguageHeader(chosen ? std::optional<QString>(chosen->language) : std::nullopt,
                                    systemLocale ? systemLocale() : QString());
    };
    headers.accessKey = [keys]() { return keys->keyInUse(); };
    return std::make_shared<ApiHttpClient>(config.apiBaseUrl, std::move(headers), CertificatePinner(config.pins),
                                           std::move(transport));
}

const Provider<ApiTransportSettings> apiTransportSettingsProvider("apiTransportSettingsProvider",
                                                                  [](Ref) { return ApiTransportSettings{}; });

const Provider<std::shared_ptr<ApiHttpClient>> httpClientProvider("httpClientProvider", [](Ref ref) {
    const RemoteConfigNotifier *remote = ref.watch(remoteConfigProvider);
    auto client = buildApiHttpClient(remote->state(), ref.read(accessKeyStoreProvider),
                                     ref.read(clientEnvironmentProvider), ref.read(settingsStoreProvider),
                                     ref.read(apiTransportSettingsProvider));
    // Its requests end with the container they were made from.
    client->setOwner(ref.container().tasks().guard());
    return client;
});

const Provider<ApiClient> apiClientProvider("apiClientProvider",
                                            [](Ref ref) { return ApiClient(ref.watch(httpClientProvider)); });

} // namespace norva
