#pragma once
// The client's route table and redirect: which screen each path shows, the
// desktop's and the TV layout's, and where a navigation is sent instead. The
// router (core/router.h) takes them as options (shell/router_provider.cpp).

#include "core/router.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace norva {

namespace shell_routes {
Q_NAMESPACE
// Views name the values: ShellRoutes.ShellBranch.subscription.
QML_NAMED_ELEMENT(ShellRoutes)

// The shell's branches, by their position (`Router.branch`, the index into
// `Router.branchPages`): the desktop's four tabs, and the TV sidebar's
// entries, whose last is the subscription page.
enum class ShellBranch { home, locations, splitTunnel, settings, subscription };
Q_ENUM_NS(ShellBranch)
} // namespace shell_routes
using shell_routes::ShellBranch;

// The desktop routes, in order; "/home" ... "/settings" are its branches.
const std::vector<AppRoute> &appRoutes();
// The TV layout's routes; "/home" ... "/subscription" are the TV shell's
// branches.
const std::vector<AppRoute> &tvRoutes();

// Where a navigation to `location` is sent instead: "/splash", "/retry" and
// "/telegram" stay; signed out → "/auth"; signed in on "/auth" → "/home".
std::optional<QString> routerRedirect(bool isSignedIn, const QString &location);

} // namespace norva
