/*
 * Turns Telegram bot references in several spellings into links that can be opened, and opens
 * them. Parsing comes first: a bot name is taken from a plain name, a short link or a tg: link,
 * and an optional start value is read from the query. Both are then put into a fresh web link and,
 * if asked for, an app link, with the start value encoded again. The login path tries the app link
 * before the web link through a link opener, while the coroutine opens only the web link.
 */
#include "backend/telegram_links.h"

#include "core/external_link.h"
#include "platform/link_opener.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace norva {

namespace {

QString decodeQueryText(QString text)
{
    // Must come before percent decoding: "a%2Bb" then keeps its real plus sign and "a+b" becomes
    // "a b".
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// A query parameter as forms decode it ("+" is a space); the last one
// wins when the name repeats.
std::optional<QString> queryParameter(const QUrl &url, const QString &name)
{
    if (!url.hasQuery())
        return std::nullopt;
    std::optional<QString> found;
    // Splitting the still encoded query keeps a "%26" inside a value from ending its pair.
    const QStringList pairs = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString &pair : pairs) {
        if (pair.isEmpty())
            continue;
        const qsizetype at = pair.indexOf(QLatin1Char('='));
        if (at == 0)
            continue;
        const QString key = decodeQueryText(at < 0 ? pair : pair.left(at));
        // A name without "=" counts as present with an empty value, which differs from the none
        // returned when the name is missing.
        if (key == name)
            found = at < 0 ? QString() : decodeQueryText(pair.mid(at + 1));
    }
    return found;
}

// The first path segment, decoded; none when the path has no segment.
std::optional<QString> firstPathSegment(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return std::nullopt;
    return QUrl::fromPercentEncoding(path.section(QLatin1Char('/'), 0, 0).toUtf8());
}

bool isShortLinkHost(const QString &host)
{
    const QString shortHost = QString::fromLatin1(kTelegramShortLinkHost);
    // The added dot restricts the suffix match to real subdomains, so a longer host that merely
    // ends in the same letters does not match.
    return host == shortHost || host.endsWith(QLatin1Char('.') + shortHost);
}

} // namespace

QString telegramBotName(const QString &text)
{
    QString name = text.trimmed();
    if (name.startsWith(QLatin1Char('@')))
        name.remove(0, 1);

    const QUrl url(name, QUrl::StrictMode);
    if (url.isValid()) {
        if (isShortLinkHost(url.host())) {
            if (auto segment = firstPathSegment(url))
                return *segment;
        }
        if (url.scheme() == QLatin1String("tg")) {
            if (auto domain = queryParameter(url, QStringLiteral("domain")))
                return *domain;
        }
    }

    // Catches short links written without a scheme, which QUrl parses as a bare path with no host,
    // so the host check above misses them.
    static const QRegularExpression shortLink(
        QStringLiteral("^(?:https?://)?%1/([^/?#]+)")
            .arg(QRegularExpression::escape(QString::fromLatin1(kTelegramShortLinkHost))));
    const QRegularExpressionMatch match = shortLink.match(name);
    if (match.hasMatch())
        return match.captured(1);
    return name;
}

QString encodeQueryComponent(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = value.toUtf8();
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Unsigned, because a negative char would give a negative index into the hex table. "é" is
        // the bytes C3 A9: 0xC3 gives 12 and 3, so "%C3", and the whole becomes "%C3%A9".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out += QLatin1Char(char(b));
        } else if (b == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0xF]);
        }
    }
    return out;
}

// Callers check first that the link yields a bot name; an empty one would produce links without a
// bot. An empty start value is treated like none.
TelegramLinks telegramLinks(const QString &link, bool withAppLink, const std::optional<QString> &start)
{
    const QString bot = telegramBotName(link);
    const bool hasStart = start && !start->isEmpty();
    const QString encodedStart = hasStart ? encodeQueryComponent(*start) : QString();

    TelegramLinks links;
    links.webLink = QStringLiteral("https://") + QString::fromLatin1(kTelegramShortLinkHost) + QLatin1Char('/') + bot;
    if (hasStart)
        links.webLink += QStringLiteral("?start=") + encodedStart;
    if (withAppLink) {
        QString app = QStringLiteral("tg://resolve?domain=") + bot;
        if (hasStart)
            app += QStringLiteral("&start=") + encodedStart;
        links.appLink = app;
    }
    return links;
}

std::optional<TelegramLinks> telegramLinksFromDeeplink(const QString &deeplink)
{
    if (telegramBotName(deeplink).isEmpty())
        return std::nullopt;
    std::optional<QString> start;
    const QUrl url(deeplink.trimmed(), QUrl::StrictMode);
    if (url.isValid())
        start = queryParameter(url, QStringLiteral("start"));
    return telegramLinks(deeplink, true, start);
}

// Returns the link handed to the opener, or none when neither can be opened. The choice rests on
// canOpen alone.
std::optional<QString> launchFirstAvailable(platform::LinkOpener &opener, const std::optional<QString> &appLink,
                                            const QString &webLink)
{
    if (appLink) {
        const QUrl app(*appLink);
        if (opener.canOpen(app)) {
            opener.open(app);
            return *appLink;
        }
    }
    const QUrl web(webLink);
    if (opener.canOpen(web)) {
        opener.open(web);
        return webLink;
    }
    return std::nullopt;
}

std::optional<QString> openLoginLink(platform::LinkOpener &opener, const QString &deeplink)
{
    const std::optional<TelegramLinks> links = telegramLinksFromDeeplink(deeplink);
    if (!links)
        return std::nullopt;
    return launchFirstAvailable(opener, links->appLink, links->webLink);
}

// The strings are taken by value so that the coroutine owns them across suspension; the container
// is a reference and must outlive the task.
QCoro::Task<> openTelegramLink(ProviderContainer &container, QString link, std::optional<QString> start)
{
    if (telegramBotName(link).isEmpty())
        co_return;
    co_await openExternalLink(container, telegramLinks(link, false, start).webLink);
}

} // namespace norva
