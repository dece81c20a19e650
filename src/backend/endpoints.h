#pragma once
// Every call the client makes to its backend, as a typed operation with its
// parsed reply. Each operation turns any error (transport, status, envelope,
// a reply of the wrong shape) into an AppFailure.

#include "backend/api_client.h"
#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

namespace norva {

using OrderedJson = nlohmann::ordered_json;

// A reply member is missing or has the wrong type.
class ReplyFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ISO-8601 date and time: with "Z" or an offset a UTC time, without a zone
// a local time; none when the text is not such a date.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

// The reply of "public/connection/zorudir": kept whole; the start request
// takes the tunnel configuration from it. An "expiration_at" text must be a
// date; its value is not kept.
struct ZorudirResponse {
    OrderedJson json;
    static ZorudirResponse fromJson(const OrderedJson &payload);
    bool operator==(const ZorudirResponse &) const = default;
};

struct SubscriptionProfile {
    QDateTime expirationAt;
    QString name;
    std::optional<QString> profileUrl;

    static SubscriptionProfile fromJson(const OrderedJson &payload);
    OrderedJson toJson() const;
    bool operator==(const SubscriptionProfile &) const = default;
};

struct TelegramAuthStart {
    QString loginSessionId;
    QString deeplink;
    static TelegramAuthStart fromJson(const OrderedJson &payload);
    bool operator==(const TelegramAuthStart &) const = default;
};

enum class TelegramAuthStatus { pending, confirmed, expired };

struct TelegramAuthResult {
    TelegramAuthStatus status = TelegramAuthStatus::pending;
    std::optional<QString> issuedKey;
    static TelegramAuthResult fromJson(const OrderedJson &payload);
    bool operator==(const TelegramAuthResult &) const = default;
};

class ZorudirionApi {
public:
    explicit ZorudirionApi(ApiClient client) : m_client(std::move(client)) {}
    // GET public/connection/zorudir?gate_id=<id>[&gateway_name=<name>]. The
    // reply carries tunnel credentials: it is logged by size only.
    QCoro::Task<ZorudirResponse> requestZorudirion(int gateId, std::optional<QString> gatewayName) const;
    // GET public/connection/disconnect; the payload is ignored.
    QCoro::Task<> reportDisconnect() const;
    // GET public/connection/list: a list of location objects.
    QCoro::Task<std::vector<OrderedJson>> listLocations() const;
    bool operator==(const ZorudirionApi &) const = default;

private:
    ApiClient m_client;
};

class AccountApi {
public:
    explicit AccountApi(ApiClient client) : m_client(std::move(client)) {}
    // GET public/subscription/profile.
    QCoro::Task<SubscriptionProfile> loadSubscriptionProfile() const;
    bool operator==(const AccountApi &) const = default;

private:
    ApiClient m_client;
};

class TelegramAuthApi {
public:
    explicit TelegramAuthApi(ApiClient client) : m_client(std::move(client)) {}
    // GET public/auth/tg/start.
    QCoro::Task<TelegramAuthStart> startTelegramAuth() const;
    // POST public/auth/tg/complete {"login_session_id": id}. The reply may
    // carry the issued key: logged by size only.
    QCoro::Task<TelegramAuthResult> pollTelegramAuth(QString loginSessionId) const;
    bool operator==(const TelegramAuthApi &) const = default;

private:
    ApiClient m_client;
};

extern const Provider<ZorudirionApi> connectionApiProvider;
extern const Provider<AccountApi> accountApiProvider;
extern const Provider<TelegramAuthApi> telegramAuthApiProvider;

} // namespace norva
