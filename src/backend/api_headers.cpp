#include "backend/api_headers.h"

#include "core/client_environment.h"
#include "core/l10n/l10n_language.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>

namespace norva {

QString hwidHeader(const QString &deviceId)
{
    return QString::fromLatin1(QCryptographicHash::hash(deviceId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString deviceNameHeader(const ClientEnvironment &environment)
{
    const QString raw = environment.deviceName + QStringLiteral(" (") + environment.osVersion + QLatin1Char(')');
    QString printable;
    printable.reserve(raw.size());
    for (const QChar c : raw) {
        if (c.unicode() >= 32 && c.unicode() <= 126)
            printable.append(c);
    }
    const QString collapsed = printable.simplified();
    return collapsed.isEmpty() ? QStringLiteral("device") : collapsed;
}

QString userAgentHeader(const ClientEnvironment &environment)
{
    return QStringLiteral("Norva Zorudir (v%1/%2)").arg(environment.appVersion, environment.platform);
}

QString acceptLanguageHeader(const std::optional<QString> &localeOverride, const QString &systemLocaleName)
{
    if (localeOverride && !localeOverride->isEmpty())
        return *localeOverride;
    // The preferred values of deprecated codes: iw -> he, in -> id, ...
    const QString code = canonicalLanguageCode(LocaleId::parse(systemLocaleName).language);
    // The C/POSIX locale ("C", "C.UTF-8", "POSIX") and an empty name are no
    // language code: they fall back as any language without a table does.
    static const QRegularExpression languageCode(QStringLiteral("^[a-z]{2,3}$"));
    if (!languageCode.match(code).hasMatch())
        return QStringLiteral("en");
    static const QStringList russianSpeaking{"ru", "uk", "be", "kk", "ky", "uz", "tg", "hy", "az"};
    if (russianSpeaking.contains(code))
        return QStringLiteral("ru");
    return code;
}

QString systemPreferredLocaleName()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QLocale::system().name() : languages.first();
}

namespace {
// Control characters (CR and LF above all) would end the header line and let
// a pasted key or a hand-edited setting add headers of its own: drop them.
QByteArray headerValue(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.removeIf([](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; });
    return bytes;
}
} // namespace

HeaderList ApiHeadersInterceptor::headersFor() const
{
    HeaderList headers{
        {"X-HWID", headerValue(hwid)},
        {"X-Device-Name", headerValue(deviceName)},
        {"X-App-Version", headerValue(appVersion)},
        {"User-Agent", headerValue(userAgent)},
        {"Accept-Language", headerValue(acceptLanguage ? acceptLanguage() : QString())},
    };
    if (accessKey) {
        if (const auto key = accessKey())
            headers.append({"X-Access-Key", headerValue(*key)});
    }
    return headers;
}

} // namespace norva
