#pragma once
// Telegram links: the bot's name found in a link or a name, the app link
// ("tg://resolve?domain=<bot>[&start=<value>]") and the web link
// ("https://t.me/<bot>[?start=<value>]"), and opening the first of them the
// platform can open, always in an external application.

#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

namespace norva {

namespace platform {
class LinkOpener;
}

// The host of Telegram's web links.
inline constexpr const char *kTelegramShortLinkHost = "t.me";

// The bot's user name in `text`: "@name" -> "name"; a link on the
// short-link host (or a subdomain of it) -> its first path segment; a
// "tg:" link -> its "domain" parameter; "t.me/name..." with or without an
// http(s) scheme -> "name"; anything else -> the trimmed text itself. Empty
// for an empty text.
QString telegramBotName(const QString &text);

struct TelegramLinks {
    std::optional<QString> appLink;
    QString webLink;
    bool operator==(const TelegramLinks &) const = default;
};

// A query value as a form component: UTF-8, letters, digits and "-._~"
// kept, a space as "+", every other byte as "%XX".
QString encodeQueryComponent(const QString &value);

// The links of the bot named by `link`; the start part only for a
// non-empty `start`. The app link only when `withAppLink`.
TelegramLinks telegramLinks(const QString &link, bool withAppLink, const std::optional<QString> &start = std::nullopt);

// The links of a login deep link's bot with the deep link's own "start"
// value; none when no bot name is found.
std::optional<TelegramLinks> telegramLinksFromDeeplink(const QString &deeplink);

// Opens the app link when there is one and the platform can open it, else
// the web link when it can; otherwise nothing. Gives what was opened. An
// error of the platform's open call reaches the caller.
std::optional<QString> launchFirstAvailable(platform::LinkOpener &opener, const std::optional<QString> &appLink,
                                            const QString &webLink);

// The login deep link in the Telegram app, else in the browser; nothing
// when it names no bot.
std::optional<QString> openLoginLink(platform::LinkOpener &opener, const QString &deeplink);

// Only the web link of the link's bot, through the container's link opener
// and openExternalLink (the support dialog, the settings screen and the
// expired screen use it, with their source as the start value; an empty one
// adds none); nothing when the link names no bot. A failure of the
// platform's open call reaches the caller.
QCoro::Task<> openTelegramLink(ProviderContainer &container, QString link, std::optional<QString> start = std::nullopt);

} // namespace norva
