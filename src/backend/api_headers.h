#pragma once
// The headers that identify the installation, the user and the language on
// every API request.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace norva {

struct ClientEnvironment;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// SHA-256 of the device id's UTF-8 bytes, 64 lower-case hex digits.
QString hwidHeader(const QString &deviceId);
// "<computer name> (<os version>)", printable ASCII only, blanks collapsed,
// trimmed; "device" when nothing is left.
QString deviceNameHeader(const ClientEnvironment &environment);
// "Norva Zorudir (v<app version>/<platform>)".
QString userAgentHeader(const ClientEnvironment &environment);
// The stored override when not empty; else the language of the system's
// first preferred locale (deprecated codes replaced: iw -> he, in -> id, ...),
// with the languages of the former Soviet states sent as "ru"; "en" when the
// system names no language (the C/POSIX locale), as for any language the
// client has no table for.
QString acceptLanguageHeader(const std::optional<QString> &localeOverride, const QString &systemLocaleName);
// The system's first preferred locale name, e.g. "uk-UA".
QString systemPreferredLocaleName();

struct ApiHeadersInterceptor {
    // Fixed when the client is built.
    QString hwid;
    QString deviceName;
    QString appVersion;
    QString userAgent;
    // Evaluated per request (and again for each retry).
    std::function<QString()> acceptLanguage;
    std::function<std::optional<QString>()> accessKey;

    // X-HWID, X-Device-Name, X-App-Version, User-Agent, Accept-Language and,
    // when there is a key (an empty one too), X-Access-Key; in this order.
    HeaderList headersFor() const;
};

} // namespace norva
