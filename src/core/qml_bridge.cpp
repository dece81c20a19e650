#include "core/qml_bridge.h"

#include "core/concealed_text_accessible.h"
#include "core/core_logging.h"
#include "core/expander_accessible.h"
#include "core/modal_accessible.h"

#include <QJSEngine>
#include <QPointer>

namespace norva {

namespace {
ProviderContainer *g_container = nullptr;
}

void setQmlContainer(ProviderContainer *container)
{
    // Views are about to be built: their hidden text fields must never reach
    // assistive technology with the clear text.
    installConcealedTextAccessibility();
    // What a modal sheet covers leaves the tree while it is up.
    installModalAccessibility();
    // Buttons that open a part of the page say whether it is open.
    installExpanderAccessibility();
    g_container = container;
}

ProviderContainer *qmlContainer()
{
    return g_container;
}

namespace detail {

QObject *keepCppOwned(QObject *object, QJSEngine *engine)
{
    Q_UNUSED(engine)
    if (object)
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

void reportMissingQmlContainer(const char *providerName)
{
    qCCritical(lcCore) << "QML asked for" << providerName << "before the container was set";
}

} // namespace detail

} // namespace norva
