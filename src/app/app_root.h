#pragma once
// The root of the running client: keeps the long-lived providers alive for the
// whole process and fills the window with the application view.

#include "core/provider.h"

#include <QObject>

#include <vector>

class QQuickWindow;

namespace norva {

class AppRoot : public QObject {
    Q_OBJECT
public:
    AppRoot(ProviderContainer &container, QQuickWindow *window, QObject *parent = nullptr);

private:
    ProviderContainer &m_container;
    std::vector<Subscription> m_keepAlive;
};

} // namespace norva
