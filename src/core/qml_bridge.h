#pragma once
// How QML reaches the objects the provider container holds.
//
// A view never creates the client's notifiers itself: a QML_SINGLETON class
// has a static create() that hands out the container's instance, owned by
// C++. The composition root (src/app) calls setQmlContainer() once the
// container exists and before any view that uses a singleton is built;
// tests do the same with their own container.
//
//     class Foo : public QObject {
//         Q_OBJECT
//         QML_NAMED_ELEMENT(Foo)
//         QML_SINGLETON
//     public:
//         static Foo *create(QQmlEngine *, QJSEngine *engine)
//         {
//             return qmlSingleton(fooProvider, engine);
//         }
//     };

#include "core/provider.h"

class QJSEngine;
class QObject;

namespace norva {

// Installs the kit's accessible interfaces (the concealed text field's and
// the pane a modal sheet covers; once, later calls do nothing). Call before
// the first view is built: with a screen reader on from the start, Qt Quick
// makes an item's interface as soon as the item gets its Accessible
// properties, and keeps it for the item's life, so an item made before the
// kit's factories were in place keeps Qt's default interface.
void installAccessibleInterfaces();

// Also installs the interfaces above.
void setQmlContainer(ProviderContainer *container);
ProviderContainer *qmlContainer();

namespace detail {
// Marks `object` as owned by C++ so that no QML engine deletes it.
QObject *keepCppOwned(QObject *object, QJSEngine *engine);
// Logs that a singleton was asked for with no container set.
void reportMissingQmlContainer(const char *providerName);
} // namespace detail

// The container's notifier for a QML singleton's create(); null (and logged)
// when no container has been set.
template<typename N>
N *qmlSingleton(const NotifierProvider<N> &provider, QJSEngine *engine)
{
    ProviderContainer *container = qmlContainer();
    if (!container) {
        detail::reportMissingQmlContainer(provider.name());
        return nullptr;
    }
    N *object = container->read(provider);
    detail::keepCppOwned(object, engine);
    return object;
}

} // namespace norva
