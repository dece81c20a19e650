#pragma once
// The retry of the backend-unreachable screen: a forced refresh of the remote
// configuration through the relays, then the profile and the locations load
// again (with the possibly new API host), whether the refresh worked or not.
// A press while a refresh runs joins it and reloads once more when it ends.

#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norva {

QCoro::Task<> retryUnreachableBackend(ProviderContainer &container);

// The screen's primary button, for QML: BackendRetry { id: r } ... r.retry().
class BackendRetry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    explicit BackendRetry(QObject *parent = nullptr);
    bool running() const { return m_running > 0; }
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void runningChanged();
    // One press's refresh ended and the reloads were asked for.
    void retried();

private:
    int m_running = 0;
};

} // namespace norva
