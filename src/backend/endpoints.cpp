/*
 * Turns the backend's HTTP calls into typed coroutines. An operation starts a small coroutine on
 * its own copy of the client, awaits the call and, where a payload matters, checks and converts
 * it. The resulting task passes through mapped(), so callers see a value, an AppFailure or a
 * cancellation. The fromJson functions can also be called directly; a bad shape then leaves them
 * as a plain ReplyFormatError.
 */
#include "backend/endpoints.h"

#include "core/json_members.h"

#include <QTimeZone>

namespace norva {

namespace {

// ReplyFormatError has no branch of its own in mapToFailure, so behind mapped() it reaches the
// user as UnknownFailure and the text given here is lost.
[[noreturn]] void malformedReply(const std::string &what)
{
    throw ReplyFormatError("malformed reply: " + what);
}

// Returns the same reference it was given, not a copy: the payload must outlive every use of the
// result.
const OrderedJson &object(const OrderedJson &payload)
{
    if (!payload.is_object())
        malformedReply("the payload is not an object");
    return payload;
}

// Error callback for requiredText. It throws instead of returning, so the message can name the
// offending key.
[[noreturn]] void replyTextMissing(const char *key)
{
    malformedReply(std::string(key) + " is missing or not a text");
}

[[noreturn]] void replyNotText(const char *key)
{
    malformedReply(std::string(key) + " is not a text");
}

// Runs `call`; any error but a cancellation leaves as its AppFailure.
template<typename T>
QCoro::Task<T> mapped(QCoro::Task<T> call)
{
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            co_return;
        } else {
            co_return co_await std::move(call);
        }
    } catch (const TaskCancelled &) {
        throw; // the client's owner went: nobody waits for a failure
    } catch (...) {
        error = std::current_exception();
    }
    // The thrown object has the static type AppFailure, whichever subclass was built. Handlers
    // must catch AppFailure and look at kind(); a catch of NetworkFailure would not match.
    throw mapToFailure(error);
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    // Trimming comes first so that index 10 is the separator right after "yyyy-MM-dd". "2024-05-01
    // 10:00:00Z" becomes "2024-05-01T10:00:00Z"; the size test keeps at(10) within range for
    // shorter texts.
    QString normalised = text.trimmed();
    if (normalised.size() > 10 && normalised.at(10) == QLatin1Char(' '))
        normalised[10] = QLatin1Char('T');
    const QDateTime parsed = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Without a zone in the text the instant is unknown, so the value stays local. With one it is
    // converted: "2024-05-01T12:00:00+02:00" gives 10:00 UTC.
    if (parsed.timeSpec() == Qt::LocalTime)
        return parsed;
    return parsed.toUTC();
}

ZorudirResponse ZorudirResponse::fromJson(const OrderedJson &payload)
{
    const OrderedJson &json = object(payload);
    const auto expiration = json.find("expiration_at");
    // Only a text that fails to parse is rejected. An absent, null or numeric expiration_at
    // passes, and the payload is kept as it came.
    if (expiration != json.end() && expiration->is_string()
        && !parseIsoDateTime(QString::fromStdString(expiration->get<std::string>())))
        malformedReply("expiration_at is not a date");
    return ZorudirResponse{json};
}

SubscriptionProfile SubscriptionProfile::fromJson(const OrderedJson &payload)
{
    const OrderedJson &json = object(payload);
    // Unlike in ZorudirResponse, the date is mandatory here: a missing member and an unreadable
    // date both reject the whole reply.
    const auto expiration = parseIsoDateTime(requiredText(json, "expiration_at", replyTextMissing));
    if (!expiration)
        malformedReply("expiration_at is not a date");
    return SubscriptionProfile{*expiration, requiredText(json, "name", replyTextMissing),
                               optionalText(json, "profile_url", replyNotText)};
}

OrderedJson SubscriptionProfile::toJson() const
{
    OrderedJson out = OrderedJson::object();
    // Written so that fromJson can read it back: a UTC value ends in "Z", a local one has no
    // suffix and is parsed as local again. Milliseconds are kept.
    out["expiration_at"] = expirationAt.toString(Qt::ISODateWithMs).toStdString();
    out["name"] = name.toStdString();
    out["profile_url"] = textOrNull(profileUrl);
    return out;
}

TelegramAuthStart TelegramAuthStart::fromJson(const OrderedJson &payload)
{
    const OrderedJson &json = object(payload);
    return TelegramAuthStart{requiredText(json, "login_session_id", replyTextMissing),
                             requiredText(json, "deeplink", replyTextMissing)};
}

TelegramAuthResult TelegramAuthResult::fromJson(const OrderedJson &payload)
{
    const OrderedJson &json = object(payload);
    // Starts as pending, and stays so when the status is absent or a word not tested below. An
    // unfamiliar status is therefore not an error.
    TelegramAuthResult result;
    const auto status = optionalText(json, "status", replyNotText);
    // Case-sensitive: "CONFIRMED" is still pending.
    if (status == QLatin1String("confirmed"))
        result.status = TelegramAuthStatus::confirmed;
    else if (status == QLatin1String("expired"))
        result.status = TelegramAuthStatus::expired;
    // Read whatever the status is, so a confirmed result may come without a key. Callers must test
    // both.
    result.issuedKey = optionalText(json, "issued_key", replyNotText);
    return result;
}

QCoro::Task<ZorudirResponse> ZorudirionApi::requestZorudirion(int gateId, std::optional<QString> gatewayName) const
{
    QueryList query{{QStringLiteral("gate_id"), QString::number(gateId)}};
    // Only an absent name leaves the parameter out; a present but empty one is still sent.
    if (gatewayName)
        query.append({QStringLiteral("gateway_name"), *gatewayName});
    // The lambda captures nothing and takes the client and query as parameters on purpose.
    // Parameters are copied into the coroutine frame, while captures would live in the lambda
    // object, which is gone once this function returns and the task is still suspended. The other
    // operations follow the same pattern.
    auto call = [](ApiClient client, QueryList query) -> QCoro::Task<ZorudirResponse> {
        const ApiResponse response = co_await client.get(QStringLiteral("public/connection/zorudir"), query, true);
        co_return ZorudirResponse::fromJson(response.data);
    };
    return mapped(call(m_client, std::move(query)));
}

QCoro::Task<> ZorudirionApi::reportDisconnect() const
{
    // The answer is dropped, but a failed request still surfaces as an AppFailure to whoever
    // awaits the task.
    auto call = [](ApiClient client) -> QCoro::Task<> {
        co_await client.get(QStringLiteral("public/connection/disconnect"));
    };
    return mapped(call(m_client));
}

QCoro::Task<std::vector<OrderedJson>> ZorudirionApi::listLocations() const
{
    auto call = [](ApiClient client) -> QCoro::Task<std::vector<OrderedJson>> {
        const ApiResponse response = co_await client.get(QStringLiteral("public/connection/list"));
        // All or nothing: a single element that is not an object fails the whole list, while an
        // empty array gives an empty vector. Server order is kept.
        if (!response.data.is_array())
            malformedReply("the location list is not a list");
        std::vector<OrderedJson> locations;
        for (const auto &item : response.data) {
            if (!item.is_object())
                malformedReply("a location is not an object");
            // Copied, because the response is destroyed when this coroutine ends.
            locations.push_back(item);
        }
        co_return locations;
    };
    return mapped(call(m_client));
}

QCoro::Task<SubscriptionProfile> AccountApi::loadSubscriptionProfile() const
{
    auto call = [](ApiClient client) -> QCoro::Task<SubscriptionProfile> {
        // The profile link opens the subscription for whoever holds it: the
        // reply is logged by size only.
        const ApiResponse response = co_await client.get(QStringLiteral("public/subscription/profile"), {}, true);
        co_return SubscriptionProfile::fromJson(response.data);
    };
    return mapped(call(m_client));
}

QCoro::Task<TelegramAuthStart> TelegramAuthApi::startTelegramAuth() const
{
    auto call = [](ApiClient client) -> QCoro::Task<TelegramAuthStart> {
        // The session id in the answer is what the completion call is
        // authorised by: the body is logged by size only.
        const ApiResponse response = co_await client.get(QStringLiteral("public/auth/tg/start"), {}, true);
        co_return TelegramAuthStart::fromJson(response.data);
    };
    return mapped(call(m_client));
}

// Sends one request per call and does not repeat by itself. A login still waiting comes back as a
// normal pending result, not as a failure, so any repetition is up to the caller.
QCoro::Task<TelegramAuthResult> TelegramAuthApi::pollTelegramAuth(QString loginSessionId) const
{
    OrderedJson body = OrderedJson::object();
    body["login_session_id"] = loginSessionId.toStdString();
    auto call = [](ApiClient client, OrderedJson body) -> QCoro::Task<TelegramAuthResult> {
        const ApiResponse response = co_await client.post(QStringLiteral("public/auth/tg/complete"), body, true);
        co_return TelegramAuthResult::fromJson(response.data);
    };
    return mapped(call(m_client, std::move(body)));
}

// The API objects built here hold nothing but the client obtained through ref.watch, and they
// compare equal when their clients do.
const Provider<ZorudirionApi> connectionApiProvider("connectionApiProvider", [](Ref ref) {
    return ZorudirionApi(ref.watch(apiClientProvider));
});
const Provider<AccountApi> accountApiProvider("accountApiProvider",
                                              [](Ref ref) { return AccountApi(ref.watch(apiClientProvider)); });
const Provider<TelegramAuthApi> telegramAuthApiProvider("telegramAuthApiProvider", [](Ref ref) {
    return TelegramAuthApi(ref.watch(apiClientProvider));
});

} // namespace norva
