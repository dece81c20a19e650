// The mapping from every kind of caught error to a failure and its text.

#include "backend/failures.h"
#include "core/async.h"
#include "core/l10n/l10n.h"
#include "engine/daemon_errors.h"
#include "failure_kind_metatype.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QTest>

using namespace norva;

// Lets a QTest column store an exception_ptr and QFETCH read it back. It must stand at global
// scope, ahead of the first use of the type in a column.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {
// Wraps a value as a caught exception without throwing it at the call site. The static type E
// becomes the thrown type, so callers must pass the concrete class. Any copyable value works,
// which the rows with a plain int rely on.
template<typename E>
std::exception_ptr err(E e)
{
    return std::make_exception_ptr(std::move(e));
}

// Builds a transport error that has a response just when a status is given, so a bad response with
// and without a status can both be tested. The message "x" appears in no expected text and would
// show if it leaked through.
HttpTransportError transport(TransportErrorKind kind, std::optional<int> status = std::nullopt)
{
    std::optional<HttpTransportError::Response> response;
    if (status)
        response = HttpTransportError::Response{*status, QString()};
    return HttpTransportError(kind, QStringLiteral("x"), response);
}

// A text table unrelated to AppL10n by inheritance. failureMessage() accepts it by its method
// names, so these must match the ones it calls. The texts all differ, so a wrong pick can't go
// unnoticed.
struct UpperTexts {
    QString serviceNotRunning() const { return QStringLiteral("SERVICE"); }
    QString serverErrorTryLater() const { return QStringLiteral("SERVER"); }
    QString subscriptionHasExpired() const { return QStringLiteral("EXPIRED"); }
    QString somethingWentWrong() const { return QStringLiteral("WRONG"); }
    QString couldNotStartVpn() const { return QStringLiteral("VPN"); }
    QString invalidAccessKey() const { return QStringLiteral("KEY"); }
    QString noInternetZorudirion() const { return QStringLiteral("OFFLINE"); }
};
} // namespace

// Covers three steps apart from each other: a caught error to a failure kind with its fixed
// English message, a failure to the text in the user's language, and the printed form of an API
// error.
class TestFailures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mapsEveryErrorToOneFailure_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<FailureKind>("kind");
        QTest::addColumn<QString>("message");
        using K = TransportErrorKind;
        // Carries no server code and no server exception text, so the status alone can decide the
        // kind.
        const auto api = [](int status) {
            return ApiException(QStringLiteral("HTTP %1").arg(status), status, std::nullopt, std::nullopt);
        };
        // An error reported inside a reply with status 200. The status says nothing here and the
        // code BANNED has no kind of its own, so the row expects unknown.
        const ApiException banned(QStringLiteral("Server code BANNED"), 200, QStringLiteral("BANNED"),
                                  QStringLiteral("x"));

        QTest::newRow("402") << err(api(402)) << FailureKind::subscriptionExpired << "Subscription expired";
        QTest::newRow("401") << err(api(401)) << FailureKind::auth << "Auth error (401)";
        QTest::newRow("403") << err(api(403)) << FailureKind::auth << "Auth error (403)";
        QTest::newRow("404") << err(api(404)) << FailureKind::auth << "Auth error (404)";
        // Among the 4xx rows, 401, 403, 404 and 410 mean auth and 402 means expired; the others,
        // 418 and 499, stay unknown. The server range starts at 500, so 499 and 500 test both
        // sides of that edge.
        QTest::newRow("410") << err(api(410)) << FailureKind::auth << "Auth error (410)";
        QTest::newRow("418") << err(api(418)) << FailureKind::unknown << "Something went wrong";
        QTest::newRow("499") << err(api(499)) << FailureKind::unknown << "Something went wrong";
        QTest::newRow("500") << err(api(500)) << FailureKind::server << "Server error";
        QTest::newRow("503") << err(api(503)) << FailureKind::server << "Server error";
        QTest::newRow("envelope code") << err(banned) << FailureKind::unknown << "Something went wrong";
        // The two layers disagree on purpose: the outer response says 503, which would be a server
        // error, but the inner API error with 402 wins.
        QTest::newRow("api inside transport")
            << err(HttpTransportError(K::badResponse, std::nullopt, HttpTransportError::Response{503, {}}, api(402)))
            << FailureKind::subscriptionExpired << "Subscription expired";
        QTest::newRow("connect time-out")
            << err(transport(K::connectionTimeout)) << FailureKind::network << "Network error";
        QTest::newRow("send time-out") << err(transport(K::sendTimeout)) << FailureKind::network << "Network error";
        QTest::newRow("receive time-out")
            << err(transport(K::receiveTimeout)) << FailureKind::network << "Network error";
        QTest::newRow("connection error")
            << err(transport(K::connectionError)) << FailureKind::network << "Network error";
        // Not every transport error counts as a network failure. The time-outs and the connection
        // error above do; a bad certificate, a cancelled request and an unclassified error don't.
        QTest::newRow("bad certificate") << err(transport(K::badCertificate)) << FailureKind::unknown
                                         << "Something went wrong";
        QTest::newRow("cancelled") << err(transport(K::cancelled)) << FailureKind::unknown << "Something went wrong";
        QTest::newRow("unclassified") << err(transport(K::unclassified)) << FailureKind::unknown
                                      << "Something went wrong";
        // A bad response is judged by its status, so 500 gives a server failure, and without a
        // response there is nothing to judge by.
        QTest::newRow("bad response 500")
            << err(transport(K::badResponse, 500)) << FailureKind::server << "Server error";
        QTest::newRow("bad response none")
            << err(transport(K::badResponse)) << FailureKind::unknown << "Something went wrong";
        QTest::newRow("awaited time-out") << err(TimeoutException("late")) << FailureKind::network << "Network error";
        QTest::newRow("service unreachable")
            << err(ServiceUnreachableError("down")) << FailureKind::serviceUnavailable << "VPN service unavailable";
        QTest::newRow("tunnel service unavailable")
            << err(DaemonUnavailableException(QStringLiteral("no endpoint file"))) << FailureKind::serviceUnavailable
            << "VPN service unavailable";
        // An error reported over RPC or a garbled message isn't treated as a missing service,
        // unlike the two rows above.
        QTest::newRow("tunnel service rpc error") << err(DaemonRpcException(QStringLiteral("E"), QStringLiteral("m")))
                                                  << FailureKind::unknown << "Something went wrong";
        QTest::newRow("tunnel protocol error") << err(DaemonProtocolException(QStringLiteral("garbage")))
                                               << FailureKind::unknown << "Something went wrong";
        QTest::newRow("other exception") << err(std::runtime_error("type error")) << FailureKind::unknown
                                         << "Something went wrong";
        // A thrown value need not derive from std::exception, so the mapping also needs a
        // catch-all branch.
        QTest::newRow("not an exception") << err(42) << FailureKind::unknown << "Something went wrong";
        // A failure passed in again keeps its kind and its own message and isn't wrapped as
        // unknown.
        QTest::newRow("already mapped") << err(VpnFailure(QStringLiteral("No server selected"))) << FailureKind::vpn
                                        << "No server selected";
    }
    // Checks the message as well as the kind, as the auth rows share a kind but carry their own
    // status in the text.
    void mapsEveryErrorToOneFailure()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(FailureKind, kind);
        QFETCH(QString, message);
        const AppFailure failure = mapToFailure(error);
        QCOMPARE(failure.kind(), kind);
        QCOMPARE(failure.message(), message);
    }

    void textsFollowTheKindAndIgnoreOtherObjects()
    {
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        // Takes the failure by value with its concrete type, which err() needs to keep the derived
        // class.
        const auto text = [&](auto e) { return failureMessage(en, err(e)); };
        QCOMPARE(text(SubscriptionExpiredFailure()), QStringLiteral("Your subscription has expired"));
        QCOMPARE(text(AuthFailure(404)), QStringLiteral("Invalid access key"));
        // The message inside a VPN failure doesn't change the user's text: with or without "No
        // server selected", the table's one VPN text is shown.
        QCOMPARE(text(VpnFailure()), text(VpnFailure(QStringLiteral("No server selected"))));
        QCOMPARE(text(ServiceUnavailableFailure()),
                 QStringLiteral("The Norva Zorudir service is not running. Reinstall the app or start the "
                                "\"NorvaZorudirDaemon\" service."));
        QCOMPARE(text(NetworkFailure()), QStringLiteral("No internet connection"));
        QCOMPARE(text(ServerFailure()), QStringLiteral("Server error, try again later"));
        QCOMPARE(text(UnknownFailure()), QStringLiteral("Something went wrong"));
        // Errors that were not mapped to a failure get no text at all, so the caller can tell them
        // apart from an unknown failure, which has one.
        QCOMPARE(text(std::runtime_error("x")), std::nullopt);
        QCOMPARE(text(7), std::nullopt);
        // A null pointer must be caught before any rethrow, since rethrowing a null exception_ptr
        // is undefined behaviour.
        QCOMPARE(failureMessage(en, nullptr), std::nullopt);
        // Another table answers in its own language.
        QCOMPARE(failureMessage(UpperTexts(), err(NetworkFailure())), QStringLiteral("OFFLINE"));
        const AppL10n &de = appL10nTable(L10nLanguage::de);
        // Compared with the table's own entry, so the German wording can change freely. The next
        // check makes sure the two languages differ, or this one would prove little.
        QCOMPARE(failureMessage(de, err(ServerFailure())), de.serverErrorTryLater());
        QVERIFY(de.serverErrorTryLater() != en.serverErrorTryLater());
        // The key equals the name of the table method that holds the text, as in UpperTexts.
        QCOMPARE(failureTextKey(FailureKind::network), QStringLiteral("noInternetZorudirion"));
    }

    // Absent parts are printed as the bare word null, so the line keeps its shape and its four
    // fields whatever is known about the error.
    void apiExceptionTextWritesNullForAbsentParts()
    {
        QCOMPARE(ApiException(QStringLiteral("HTTP 404"), 404, std::nullopt, std::nullopt).toString(),
                 QStringLiteral("ApiException(HTTP 404, status: 404, code: null, exception: null)"));
        QCOMPARE(ApiException(QStringLiteral("Server code BANNED"), 200, QStringLiteral("BANNED"), QStringLiteral("x"))
                     .toString(),
                 QStringLiteral("ApiException(Server code BANNED, status: 200, code: BANNED, exception: x)"));
    }
};

// Supplies main(); the .moc include after it is needed as the Q_OBJECT class is declared in this
// source file.
NORVA_TEST_GUILESS_MAIN(TestFailures)
#include "tst_failures.moc"
