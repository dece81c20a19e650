/*
 * Holds the two route tables and decides redirects from the sign-in state and the path alone. Both
 * tables carry "/auth" and "/home", the two targets of routerRedirect(), so one redirect serves
 * both layouts.
 */
#include "shell/routes.h"

namespace norva {

namespace {

// A route outside the shell.
AppRoute route(const char *path, const char *screen)
{
    // -1 stands for no branch; the ShellBranch values start at 0, so it cannot collide with one.
    return AppRoute{QString::fromLatin1(path), QString::fromLatin1(screen), -1};
}

AppRoute route(const char *path, const char *screen, ShellBranch branch)
{
    return AppRoute{QString::fromLatin1(path), QString::fromLatin1(screen), static_cast<int>(branch)};
}

} // namespace

const std::vector<AppRoute> &appRoutes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<AppRoute> routes{
        route("/splash", "SplashScreen"),
        route("/retry", "RetryScreen"),
        route("/auth", "SignInScreen"),
        route("/telegram", "TelegramSignInScreen"),
        route("/home", "HomeScreen", ShellBranch::home),
        route("/locations", "LocationsScreen", ShellBranch::locations),
        route("/split-tunnel", "SplitTunnelScreen", ShellBranch::splitTunnel),
        route("/settings", "SettingsScreen", ShellBranch::settings),
        route("/app-picker", "AppPickerScreen"),
    };
    return routes;
}

const std::vector<AppRoute> &tvRoutes()
{
    static const std::vector<AppRoute> routes{
        route("/splash", "SplashScreen"),
        route("/retry", "TvRetryPage"),
        route("/auth", "TvSignInScreen"),
        route("/home", "TvHomeScreen", ShellBranch::home),
        route("/locations", "TvLocationsPanel", ShellBranch::locations),
        route("/split-tunnel", "SplitTunnelTvScreen", ShellBranch::splitTunnel),
        route("/settings", "TvSettingsScreen", ShellBranch::settings),
        route("/subscription", "TvSubscriptionSection", ShellBranch::subscription),
    };
    return routes;
}

std::optional<QString> routerRedirect(bool isSignedIn, const QString &location)
{
    // Tested before the sign-in state, so a signed-out user on "/splash" is not pulled to "/auth"
    // while the start-up task still runs.
    if (location == QLatin1String("/splash") || location == QLatin1String("/retry")
        || location == QLatin1String("/telegram"))
        return std::nullopt;
    const bool onAuth = location == QLatin1String("/auth");
    if (!isSignedIn && !onAuth)
        return QStringLiteral("/auth");
    if (isSignedIn && onAuth)
        return QStringLiteral("/home");
    // Reached when signed out on "/auth" or signed in elsewhere. Both redirect targets end here
    // under an unchanged sign-in state, so a redirect never leads to a second one.
    return std::nullopt;
}

} // namespace norva
