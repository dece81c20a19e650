#pragma once
// The client's route table and redirect: which screen each path shows, the
// desktop's and the TV layout's, and where a navigation is sent instead. The
// router (core/router.h) takes them as options (shell/router_provider.cpp).

#include "core/router.h"

#include <QString>

#include <optional>
#include <vector>

namespace norva {

// The desktop routes, in order; "/home" ... "/settings" are branches 0..3.
const std::vector<AppRoute> &appRoutes();
// The TV layout's routes; "/home" ... "/subscription" are the TV shell's
// branches 0..4.
const std::vector<AppRoute> &tvRoutes();

// Where a navigation to `location` is sent instead: "/splash", "/retry" and
// "/telegram" stay; signed out → "/auth"; signed in on "/auth" → "/home".
std::optional<QString> routerRedirect(bool isSignedIn, const QString &location);

} // namespace norva
