#pragma once
// An API client aimed at a scripted server: trusts the test CA, short time
// limits, 1 ms between retries, fixed language and access key.

#include "backend/api_client.h"
#include "fakes/scripted_http_server.h"

#include <chrono>
#include <memory>

namespace norva::fakes {

inline ApiClient testApiClientFor(const ScriptedHttpServer &server)
{
    using namespace std::chrono_literals;
    ApiTransportSettings settings;
    settings.ssl = TestPki::instance().clientSslConfiguration();
    settings.connectTimeout = 5s;
    settings.receiveTimeout = 5s;
    settings.retryDelay = [](int) { return 1ms; };
    ApiHeadersInterceptor headers;
    headers.acceptLanguage = []() { return QStringLiteral("en"); };
    headers.accessKey = []() { return std::optional<QString>(QStringLiteral("k")); };
    return ApiClient(std::make_shared<ApiHttpClient>(
        server.url(QStringLiteral("/api/v1/"), QStringLiteral("localhost")), headers, CertificatePinner(), settings));
}

} // namespace norva::fakes
