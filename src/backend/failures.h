#pragma once
// The user-facing failures of the client, the exception of a failed API call
// and the one mapping from any caught error to a failure.
//
// Every call the user triggers ends with a result or an AppFailure; screens
// show the failure's localised text. Code tells failures apart by kind(),
// never by message(), which is an English text for logs only.

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace norva {

enum class FailureKind {
    network,             // NetworkFailure
    auth,                // AuthFailure
    subscriptionExpired, // SubscriptionExpiredFailure
    server,              // ServerFailure
    serviceUnavailable,  // ServiceUnavailableFailure
    vpn,                 // VpnFailure
    unknown,             // UnknownFailure
};

class AppFailure : public std::exception {
public:
    FailureKind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }
    bool operator==(const AppFailure &other) const { return m_kind == other.m_kind && m_message == other.m_message; }

protected:
    AppFailure(FailureKind kind, const QString &message)
        : m_kind(kind), m_message(message), m_what(message.toStdString())
    {
    }

private:
    FailureKind m_kind;
    QString m_message;
    std::string m_what;
};

struct NetworkFailure : AppFailure {
    NetworkFailure() : AppFailure(FailureKind::network, QStringLiteral("Network error")) {}
};
// HTTP 401, 403, 404 or 410.
struct AuthFailure : AppFailure {
    explicit AuthFailure(int status) : AppFailure(FailureKind::auth, QStringLiteral("Auth error (%1)").arg(status)) {}
};
struct SubscriptionExpiredFailure : AppFailure {
    SubscriptionExpiredFailure() : AppFailure(FailureKind::subscriptionExpired, QStringLiteral("Subscription expired"))
    {
    }
};
struct ServerFailure : AppFailure {
    ServerFailure() : AppFailure(FailureKind::server, QStringLiteral("Server error")) {}
};
struct ServiceUnavailableFailure : AppFailure {
    ServiceUnavailableFailure() : AppFailure(FailureKind::serviceUnavailable, QStringLiteral("VPN service unavailable"))
    {
    }
};
// Built by the connection controller and the start request only.
struct VpnFailure : AppFailure {
    explicit VpnFailure(const QString &message = QStringLiteral("VPN error")) : AppFailure(FailureKind::vpn, message) {}
};
struct UnknownFailure : AppFailure {
    UnknownFailure() : AppFailure(FailureKind::unknown, QStringLiteral("Something went wrong")) {}
};

// A failed API call: a status of 400 or more, or an envelope whose code is
// not "OK".
class ApiException : public std::exception {
public:
    ApiException(QString message, int status, std::optional<QString> code, std::optional<QString> exception);

    const QString &message() const { return m_message; }
    int status() const { return m_status; } // 0 when there was no response
    const std::optional<QString> &code() const { return m_code; }
    const std::optional<QString> &exception() const { return m_exception; }
    // "ApiException(<message>, status: <s>, code: <c|null>, exception: <e|null>)"
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }
    bool operator==(const ApiException &other) const
    {
        return m_message == other.m_message && m_status == other.m_status && m_code == other.m_code
               && m_exception == other.m_exception;
    }

private:
    QString m_message;
    int m_status;
    std::optional<QString> m_code;
    std::optional<QString> m_exception;
    std::string m_what;
};

// How an HTTP exchange failed, as the API client reports it.
enum class TransportErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancelled,
    connectionError,
    unclassified,
};

QString transportErrorKindName(TransportErrorKind kind);

// The API client's error. It may carry the response (status and body text)
// and, when the envelope or status was rejected, the ApiException.
class HttpTransportError : public std::exception {
public:
    struct Response {
        int status = 0;
        QString bodyText;
    };

    HttpTransportError(TransportErrorKind kind, std::optional<QString> message,
                       std::optional<Response> response = std::nullopt,
                       std::optional<ApiException> inner = std::nullopt);

    TransportErrorKind kind() const { return m_kind; }
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<Response> &response() const { return m_response; }
    const std::optional<ApiException> &apiException() const { return m_inner; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    TransportErrorKind m_kind;
    std::optional<QString> m_message;
    std::optional<Response> m_response;
    std::optional<ApiException> m_inner;
    std::string m_what;
};

// Base of the errors that mean the local tunnel service cannot be reached.
// The tunnel-service client's DaemonUnavailableException derives from it, so
// that this mapping needs no knowledge of the engine.
class ServiceUnreachableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 401/403/404/410 -> AuthFailure, 402 -> SubscriptionExpiredFailure,
// >= 500 -> ServerFailure, anything else (absent included) -> UnknownFailure.
AppFailure mapStatusToFailure(std::optional<int> status);

// The one mapping from any caught error to a failure; never fails.
struct ApiErrorMapper {
    static AppFailure mapToFailure(const std::exception_ptr &error);
};
AppFailure mapToFailure(const std::exception_ptr &error);

// The localisation key of a failure's user text.
QString failureTextKey(FailureKind kind);

// The user text of a failure in the language of `l10n` (the localised text
// table, which answers one getter per key); none for anything that is not an
// AppFailure.
template<typename L10n>
std::optional<QString> failureMessage(const L10n &l10n, const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AppFailure &failure) {
        switch (failure.kind()) {
        case FailureKind::serviceUnavailable:
            return l10n.serviceNotRunning();
        case FailureKind::server:
            return l10n.serverErrorTryLater();
        case FailureKind::subscriptionExpired:
            return l10n.subscriptionHasExpired();
        case FailureKind::unknown:
            return l10n.somethingWentWrong();
        case FailureKind::vpn:
            return l10n.couldNotStartVpn();
        case FailureKind::auth:
            return l10n.invalidAccessKey();
        case FailureKind::network:
            return l10n.noInternetZorudirion();
        }
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace norva
