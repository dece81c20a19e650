#pragma once
// The one configured HTTP client of the backend API. Every request passes, in
// this order: the identifying headers, the retry of transient transport
// failures, the unwrapping of the {"code", "response"} envelope, and a log
// line per request, response and error.
//
// Safety beyond the plain exchange:
//  - the certificate pin is checked as soon as the TLS handshake completes,
//    before the request (with its key and device headers) is written, and
//    again on every response for connections that were reused;
//  - redirects are followed within the same origin only;
//  - a response body larger than maxResponseBytes is a bad response;
//  - a try that has not ended by its deadline (requestDeadline) is a receive
//    time-out, however steadily the server drips its answer;
//  - logs mask the key and device headers and pass the redactor; calls marked
//    sensitive log their bodies by size only.

#include "backend/api_headers.h"
#include "backend/certificate_pinner.h"
#include "backend/failures.h"
#include "core/async.h"
#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace norva {

using OrderedJson = nlohmann::ordered_json;
using QueryList = QList<QPair<QString, QString>>;

// Time limits and retry pauses; tests shorten them.
inline constexpr std::chrono::milliseconds kApiConnectTimeout{5000};
inline constexpr std::chrono::milliseconds kApiReceiveTimeout{10000};
inline constexpr int kApiMaxRetries = 2;
inline constexpr qint64 kMaxResponseBytes = 8 * 1024 * 1024;
// 300 ms before the first retry, 800 ms before the second.
std::chrono::milliseconds defaultRetryDelay(int attempt);

struct ApiTransportSettings {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Making a new TLS connection, until the handshake ends; none for a
    // kept-alive connection.
    std::chrono::milliseconds connectTimeout = kApiConnectTimeout;
    std::chrono::milliseconds receiveTimeout = kApiReceiveTimeout; // longest silence while answering
    std::function<std::chrono::milliseconds(int attempt)> retryDelay = defaultRetryDelay;
    qint64 maxResponseBytes = kMaxResponseBytes;
    // The system's first preferred locale name (for Accept-Language).
    std::function<QString()> systemLocaleName = systemPreferredLocaleName;
};

// The longest one try may take in all, from its start to the last body byte:
// the connect time-out plus three receive time-outs (35 s by default). The
// idle time-outs alone would let a server that sends a byte now and then
// hold a request for ever.
std::chrono::milliseconds requestDeadline(const ApiTransportSettings &settings);

struct ApiRequest {
    QByteArray method = "GET";
    QString path; // relative to the base URL
    QueryList query;
    std::optional<OrderedJson> body; // sent as application/json
    int retryAttempt = 0;            // retries already made
    bool noRetry = false;
    // The bodies carry secrets: log them by size only.
    bool sensitive = false;
};

struct ApiResponse {
    int status = 0;
    // A JSON body decoded; any other body as a JSON text; empty JSON as null.
    OrderedJson data;
    qsizetype bodySize = 0;
};

// Whether a failed try is sent again.
bool shouldRetry(const HttpTransportError &error, int attempt, bool noRetry, const QByteArray &method,
                 int maxRetries = kApiMaxRetries);
// The envelope step: the payload of an "OK" envelope, the response unchanged
// without an envelope; throws HttpTransportError wrapping an ApiException for
// a status of 400 or more or another code.
ApiResponse unwrapResponse(ApiResponse response);
// "{name: value, ...}" with key and device headers written as "⟨redacted⟩".
QString maskedHeaderText(const HeaderList &headers);

class ApiHttpClient : public std::enable_shared_from_this<ApiHttpClient> {
public:
    // The request, response and error lines go to the category
    // "norva.backend" (debug; errors at critical, the app log's error), redacted on their way
    // into the app log.
    ApiHttpClient(QString baseUrl, ApiHeadersInterceptor headers, CertificatePinner pinner,
                  ApiTransportSettings settings);
    ~ApiHttpClient();

    const QString &baseUrl() const { return m_baseUrl; }
    const CertificatePinner &pinner() const { return m_pinner; }

    // The scope the requests belong to (the provider container's): once it
    // closes, a request waiting for its reply or for its retry pause ends
    // with TaskCancelled and its reply is aborted. Without one, a request
    // waits until its reply ends.
    void setOwner(ScopeGuard owner) { m_owner = std::move(owner); }

    // Runs the request through every step; the client stays alive until it
    // and its retries are done.
    QCoro::Task<ApiResponse> send(ApiRequest request);

private:
    QCoro::Task<ApiResponse> exchange(ApiRequest request, HeaderList headers);
    QString fullUri(const ApiRequest &request) const;
    QString bodyText(const OrderedJson &data, qsizetype size, bool sensitive) const;
    void log(bool error, const QString &line) const;
    static std::shared_ptr<QNetworkAccessManager> newNetwork();

    QString m_baseUrl;
    ApiHeadersInterceptor m_headers;
    CertificatePinner m_pinner;
    ApiTransportSettings m_settings;
    std::shared_ptr<QNetworkAccessManager> m_network;
    std::optional<ScopeGuard> m_owner;
};

// The thin holder the endpoint wrappers take.
class ApiClient {
public:
    ApiClient() = default;
    explicit ApiClient(std::shared_ptr<ApiHttpClient> http) : m_http(std::move(http)) {}

    QCoro::Task<ApiResponse> get(QString path, QueryList query = {}, bool sensitive = false) const;
    QCoro::Task<ApiResponse> post(QString path, OrderedJson body, bool sensitive = false) const;
    const std::shared_ptr<ApiHttpClient> &http() const { return m_http; }
    bool operator==(const ApiClient &) const = default;

private:
    std::shared_ptr<ApiHttpClient> m_http;
};

struct RemoteConfig;
struct ClientEnvironment;
class AccessKeyStore;
class SettingsStore;

// Builds the client from its inputs: base URL and pins from the remote
// configuration, headers from the environment, the key and the language
// from the stores (read per request).
std::shared_ptr<ApiHttpClient> buildApiHttpClient(const RemoteConfig &config, std::shared_ptr<AccessKeyStore> keys,
                                                  const ClientEnvironment &environment,
                                                  std::shared_ptr<SettingsStore> settings,
                                                  ApiTransportSettings transport);

// Time limits and trusted certificates; the defaults in the app.
extern const Provider<ApiTransportSettings> apiTransportSettingsProvider;
// Rebuilt when the remote configuration changes; the stores, the environment
// and the transport settings are read (they never change), and key and
// language changes need no rebuild.
extern const Provider<std::shared_ptr<ApiHttpClient>> httpClientProvider;
extern const Provider<ApiClient> apiClientProvider;

} // namespace norva
