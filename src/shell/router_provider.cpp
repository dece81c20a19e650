/*
 * Builds the router for the desktop or the TV layout and ties it to the sign-in state. A change in
 * the access-key store passes through RouterRefreshNotifier to AppRouter::refresh(), and the
 * redirect then asks the store itself for the current key.
 */
#include "shell/router_provider.h"

#include "backend/access_key_store.h"
#include "core/startup_providers.h"
#include "shell/routes.h"

#include <QPointer>

namespace norva {

RouterRefreshNotifier::RouterRefreshNotifier(AccessKeyStore *store, QObject *parent) : QObject(parent)
{
    // The signal's bool is dropped because the redirect reads the store afresh.
    _sub = connect(store, &AccessKeyStore::signedInChanges, this, [this](bool) { Q_EMIT refreshRequested(); });
}

void RouterRefreshNotifier::dispose()
{
    disconnect(_sub);
}

AppRouter::Options routerOptions(std::vector<AppRoute> routes, const std::shared_ptr<AccessKeyStore> &store)
{
    AppRouter::Options options;
    options.routes = std::move(routes);
    // Held weakly so that the router's options do not keep the store alive; once the store is
    // gone, the redirect treats the user as signed out.
    std::weak_ptr<AccessKeyStore> keys = store;
    options.redirect = [keys](const QString &location) {
        const auto store = keys.lock();
        return routerRedirect(store && store->currentKey().has_value(), location);
    };
    return options;
}

const NotifierProvider<AppRouter> routerProvider("routerProvider", [](Ref ref) {
    const std::shared_ptr<AccessKeyStore> store = ref.read(accessKeyStoreProvider);
    const bool tv = ref.read(tvLayoutProvider);
    AppRouter::Options options = routerOptions(tv ? tvRoutes() : appRoutes(), store);
    if (tv) {
        options.shellScreen = QStringLiteral("TvMainShell");
        options.backReturnsToFirstBranch = false;
    }
    auto router = std::make_unique<AppRouter>(std::move(options));
    // The notifier belongs to the router it refreshes; disposing the
    // provider ends its subscription first.
    QPointer<RouterRefreshNotifier> notifier = new RouterRefreshNotifier(store.get(), router.get());
    QObject::connect(notifier, &RouterRefreshNotifier::refreshRequested, router.get(), &AppRouter::refresh);
    // The router owns the notifier as its child, so the pointer is null here if the router was
    // destroyed first.
    ref.onDispose([notifier]() {
        if (notifier)
            notifier->dispose();
    });
    return router;
});

} // namespace norva
