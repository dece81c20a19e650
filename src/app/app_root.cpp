#include "app/app_root.h"

#include "core/l10n/l10n.h"

#include <QQuickWindow>

namespace norva {

AppRoot::AppRoot(ProviderContainer &container, QQuickWindow *window, QObject *parent)
    : QObject(parent), m_container(container)
{
    // Long-lived providers are listened to here so that they are built at once
    // and stay current for the whole run; each area adds its own.
    window->setTitle(QStringLiteral("Norva Zorudir"));
    // The language choice and the table the views read, for the whole run.
    m_keepAlive.push_back(m_container.listen(localeOverrideProvider, [](LocaleOverrideNotifier *) {}));
    m_keepAlive.push_back(m_container.listen(appLocalizationProvider, [](AppLocalization *) {}));
}

} // namespace norva
