#include "app/app_root.h"

#include <QQuickWindow>

namespace norva {

AppRoot::AppRoot(ProviderContainer &container, QQuickWindow *window, QObject *parent)
    : QObject(parent), m_container(container)
{
    // Long-lived providers are listened to here so that they are built at once
    // and stay current for the whole run; each area adds its own.
    window->setTitle(QStringLiteral("Norva Zorudir"));
}

} // namespace norva
