/*
 * Gives a Qt Quick item that declares the marker property its own accessibility interface and
 * reports when that property changes. The installed factory attaches an announcer to the item as a
 * child and returns the interface. After that, state() reads the marker from the item on every
 * query, while the announcer only signals that the state moved, so no second copy of the flag has
 * to be kept in step.
 */
#include "core/expander_accessible.h"

#include "core/accessible_item.h"

#include <QMetaMethod>
#include <QQuickWindow>

namespace norva {

namespace {

QAccessibleInterface *expanderFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    // Returning null leaves the object to Qt's other factories, so an item without the marker
    // keeps its usual interface.
    if (!item || item->metaObject()->indexOfProperty(ExpanderAccessible::kMarker) < 0)
        return nullptr;
    ExpandedAnnouncer::watch(item);
    return new ExpanderAccessible(item);
}

} // namespace

void installExpanderAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&expanderFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ExpandedAnnouncer::watch(QQuickItem *button)
{
    // If the factory runs again for the same item, a second announcer would report every change
    // twice.
    if (button->findChild<ExpandedAnnouncer *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    const QMetaObject *meta = button->metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty(ExpanderAccessible::kMarker));
    if (!property.hasNotifySignal())
        return;
    auto *announcer = new ExpandedAnnouncer(button);
    const QMetaObject *own = announcer->metaObject();
    // The property is found by name at run time, so the connection is made from two QMetaMethods.
    // If announce() were renamed or stopped being a slot, indexOfSlot() would give -1 and the
    // connection would fail only at run time.
    QObject::connect(button, property.notifySignal(), announcer, own->method(own->indexOfSlot("announce()")));
}

void ExpandedAnnouncer::announce()
{
    QAccessible::State changed;
    // In this event a set bit means that the state changed, not that it is now true. Both bits are
    // set because state() derives one as the negation of the other.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(m_button, changed);
    QAccessible::updateAccessibility(&event);
}

ExpanderAccessible::ExpanderAccessible(QQuickItem *button) : LeafItemAccessible(button) {}

QString ExpanderAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return accessible_item::attached(button(), "name").toString();
    case QAccessible::Description:
        return accessible_item::attached(button(), "description").toString();
    default:
        return QString();
    }
}

QAccessible::Role ExpanderAccessible::role() const
{
    return QAccessible::Button;
}

QAccessible::State ExpanderAccessible::state() const
{
    QAccessible::State state;
    if (!button()) {
        state.invalid = true;
        return state;
    }
    const bool expanded = button()->property(kMarker).toBool();
    state.expandable = true;
    state.expanded = expanded;
    state.collapsed = !expanded;
    state.focusable = button()->activeFocusOnTab();
    state.focused = button()->hasActiveFocus();
    state.disabled = !button()->isEnabled();
    state.invisible = accessible_item::hidden(button());
    return state;
}

void *ExpanderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // With two base classes, the pointer must be adjusted to the action base before it becomes
    // void*.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QAccessibleObject::interface_cast(type);
}

QStringList ExpanderAccessible::actionNames() const
{
    return {pressAction(), setFocusAction()};
}

void ExpanderAccessible::doAction(const QString &name)
{
    if (!button() || !button()->isEnabled())
        return;
    // The click is invoked by name because only QQuickItem is known here; the item needs a
    // "clicked" signal or method callable without arguments.
    if (name == pressAction())
        QMetaObject::invokeMethod(button(), "clicked");
    else if (name == setFocusAction())
        button()->forceActiveFocus(Qt::OtherFocusReason);
}

QStringList ExpanderAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}

} // namespace norva
