/*
 * Reduces any caught exception to one AppFailure and gives the text key for its kind. mapToFailure
 * rethrows the stored exception to pick a branch by type; HTTP statuses, wherever they were
 * carried, are then judged by mapStatusToFailure alone. Failures are returned by value as the base
 * class, so kind and message survive but the subclass does not.
 */
#include "backend/failures.h"

#include "core/async.h"

namespace norva {

namespace {
QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}
} // namespace

// m_what is built by toString(), which reads the other members. Members are initialised in
// declaration order, so m_what must stay declared last in the class.
ApiException::ApiException(QString message, int status, std::optional<QString> code, std::optional<QString> exception)
    : m_message(std::move(message)), m_status(status), m_code(std::move(code)), m_exception(std::move(exception)),
      m_what(toString().toStdString())
{
}

QString ApiException::toString() const
{
    // The single arg() call with several texts fills all places in one pass. Chained calls would
    // also replace a "%2" that happens to stand inside the message.
    return QStringLiteral("ApiException(%1, status: %2, code: %3, exception: %4)")
        .arg(m_message, QString::number(m_status), orNull(m_code), orNull(m_exception));
}

QString transportErrorKindName(TransportErrorKind kind)
{
    switch (kind) {
    case TransportErrorKind::connectionTimeout:
        return QStringLiteral("connection time-out");
    case TransportErrorKind::sendTimeout:
        return QStringLiteral("send time-out");
    case TransportErrorKind::receiveTimeout:
        return QStringLiteral("receive time-out");
    case TransportErrorKind::badCertificate:
        return QStringLiteral("bad certificate");
    case TransportErrorKind::badResponse:
        return QStringLiteral("bad response");
    case TransportErrorKind::cancelled:
        return QStringLiteral("cancelled");
    case TransportErrorKind::connectionError:
        return QStringLiteral("connection error");
    // Leaves the switch to share the final return, which also covers a value outside the enum.
    case TransportErrorKind::unclassified:
        break;
    }
    return QStringLiteral("unclassified");
}

HttpTransportError::HttpTransportError(TransportErrorKind kind, std::optional<QString> message,
                                       std::optional<Response> response, std::optional<ApiException> inner)
    : m_kind(kind), m_message(std::move(message)), m_response(std::move(response)), m_inner(std::move(inner))
{
    // Uses the members because the parameters have already been moved from. Without a message the
    // text reads, for example, "connection time-out: null".
    m_what = (transportErrorKindName(m_kind) + QStringLiteral(": ") + orNull(m_message)).toStdString();
}

// Statuses outside the tested groups are unknown: 400 and 429 end there, and so does 0, which an
// ApiException holds when there was no response. 503 counts as a server failure.
AppFailure mapStatusToFailure(std::optional<int> status)
{
    if (!status)
        return UnknownFailure();
    const int s = *status;
    if (s == 401 || s == 403 || s == 404 || s == 410)
        return AuthFailure(s);
    if (s == 402)
        return SubscriptionExpiredFailure();
    if (s >= 500)
        return ServerFailure();
    return UnknownFailure();
}

AppFailure ApiErrorMapper::mapToFailure(const std::exception_ptr &error)
{
    // Must come before the rethrow: rethrowing a null exception_ptr is undefined behaviour.
    if (!error)
        return UnknownFailure();
    try {
        std::rethrow_exception(error);
    } catch (const ServiceUnreachableError &) {
        return ServiceUnavailableFailure();
    } catch (const ApiException &e) {
        return mapStatusToFailure(e.status());
    } catch (const HttpTransportError &e) {
        // A carried ApiException wins over the transport kind: with an inner status of 402 the
        // result is SubscriptionExpiredFailure, whatever kind() says.
        if (e.apiException())
            return mapStatusToFailure(e.apiException()->status());
        switch (e.kind()) {
        case TransportErrorKind::connectionTimeout:
        case TransportErrorKind::sendTimeout:
        case TransportErrorKind::receiveTimeout:
        case TransportErrorKind::connectionError:
            return NetworkFailure();
        case TransportErrorKind::badResponse:
            // A bad response without a stored response has no status to judge and becomes
            // UnknownFailure.
            return mapStatusToFailure(e.response() ? std::optional<int>(e.response()->status) : std::nullopt);
        // A rejected certificate is deliberately not grouped with the network failures above, so
        // the user is not told that the connection is missing.
        case TransportErrorKind::badCertificate:
        case TransportErrorKind::cancelled:
        case TransportErrorKind::unclassified:
            return UnknownFailure();
        }
        return UnknownFailure();
    } catch (const TimeoutException &) {
        return NetworkFailure();
    } catch (const AppFailure &failure) {
        // Already mapped (a wrapper inside a wrapper): keep it.
        return failure;
    } catch (...) {
        // Anything without a branch above ends here, for instance the ReplyFormatError of a reply
        // with the wrong shape.
        return UnknownFailure();
    }
}

AppFailure mapToFailure(const std::exception_ptr &error)
{
    return ApiErrorMapper::mapToFailure(error);
}

// The keys match the getters that failureMessage calls in the header. A new kind, or a changed
// text, has to be entered in both switches.
QString failureTextKey(FailureKind kind)
{
    switch (kind) {
    case FailureKind::serviceUnavailable:
        return QStringLiteral("serviceNotRunning");
    case FailureKind::server:
        return QStringLiteral("serverErrorTryLater");
    case FailureKind::subscriptionExpired:
        return QStringLiteral("subscriptionHasExpired");
    case FailureKind::unknown:
        return QStringLiteral("somethingWentWrong");
    case FailureKind::vpn:
        return QStringLiteral("couldNotStartVpn");
    case FailureKind::auth:
        return QStringLiteral("invalidAccessKey");
    case FailureKind::network:
        return QStringLiteral("noInternetZorudirion");
    }
    return QStringLiteral("somethingWentWrong");
}

} // namespace norva
