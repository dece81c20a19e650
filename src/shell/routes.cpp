#include "shell/routes.h"

namespace norva {

namespace {

AppRoute route(const char *path, const char *screen, int branch)
{
    return AppRoute{QString::fromLatin1(path), QString::fromLatin1(screen), branch};
}

} // namespace

const std::vector<AppRoute> &appRoutes()
{
    static const std::vector<AppRoute> routes{
        route("/splash", "SplashScreen", -1),
        route("/retry", "RetryScreen", -1),
        route("/auth", "SignInScreen", -1),
        route("/telegram", "TelegramSignInScreen", -1),
        route("/home", "HomeScreen", 0),
        route("/locations", "LocationsScreen", 1),
        route("/split-tunnel", "SplitTunnelScreen", 2),
        route("/settings", "SettingsScreen", 3),
        route("/app-picker", "AppPickerScreen", -1),
    };
    return routes;
}

const std::vector<AppRoute> &tvRoutes()
{
    static const std::vector<AppRoute> routes{
        route("/splash", "SplashScreen", -1),       route("/retry", "TvRetryPage", -1),
        route("/auth", "TvSignInScreen", -1),       route("/home", "TvHomeScreen", 0),
        route("/locations", "TvLocationsPanel", 1), route("/split-tunnel", "SplitTunnelTvScreen", 2),
        route("/settings", "TvSettingsScreen", 3),  route("/subscription", "TvSubscriptionSection", 4),
    };
    return routes;
}

std::optional<QString> routerRedirect(bool isSignedIn, const QString &location)
{
    if (location == QLatin1String("/splash") || location == QLatin1String("/retry")
        || location == QLatin1String("/telegram"))
        return std::nullopt;
    const bool onAuth = location == QLatin1String("/auth");
    if (!isSignedIn && !onAuth)
        return QStringLiteral("/auth");
    if (isSignedIn && onAuth)
        return QStringLiteral("/home");
    return std::nullopt;
}

} // namespace norva
