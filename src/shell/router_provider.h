#pragma once
// The router's provider and the notifier that runs its redirect again when
// the signed-in state changes. They live here because they follow the
// access-key store; the router itself is core/router.h.

#include "core/router.h"

#include <QObject>

namespace norva {

class AccessKeyStore;

// The router's refresh signal: owns one subscription, `_sub`, to the store's
// signed-in changes; every event (true or false) emits refreshRequested().
// dispose() ends it (so does destroying the notifier).
class RouterRefreshNotifier : public QObject {
    Q_OBJECT
public:
    explicit RouterRefreshNotifier(AccessKeyStore *store, QObject *parent = nullptr);
    void dispose();

Q_SIGNALS:
    void refreshRequested();

private:
    QMetaObject::Connection _sub;
};

// The router's options for `routes`: routerRedirect reading whether `store`
// holds a current key at each navigation.
AppRouter::Options routerOptions(std::vector<AppRoute> routes, const std::shared_ptr<AccessKeyStore> &store);

} // namespace norva
