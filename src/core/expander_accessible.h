#pragma once
// What assistive technology is told of a button that opens and closes a
// part of the page (a location's list of servers).
//
// Qt Quick's attached Accessible properties have no expanded state. A
// button that declares the property `accessibleExpanded` gets the interface
// below instead of Qt Quick's: a button named by its attached Accessible
// name (and described by its description), expandable, expanded while
// `accessibleExpanded` is true and collapsed otherwise, focusable, with the
// press and focus actions. A change of `accessibleExpanded` is announced as
// a state change.

#include "core/accessible_item.h"
#include <QAccessibleActionInterface>

#include <QAccessibleObject>
#include <QQuickItem>

namespace norva {

// Installs the factory of the interface below (once; later calls do
// nothing). Call before views are built.
void installExpanderAccessibility();

class ExpanderAccessible : public accessible_item::LeafItemAccessible, public QAccessibleActionInterface {
public:
    explicit ExpanderAccessible(QQuickItem *button);

    // The name of the property that selects this interface.
    static constexpr const char *kMarker = "accessibleExpanded";

    QString text(QAccessible::Text kind) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // Actions: press (the button's click), focus.
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &name) const override;

private:
    QQuickItem *button() const { return item(); }
};

// Tells assistive technology that its button opened or closed: made once
// per button, as the button's child, by the factory.
class ExpandedAnnouncer : public QObject {
    Q_OBJECT
public:
    // Watches `button`'s `accessibleExpanded` (nothing when it has no
    // notifier or is watched already).
    static void watch(QQuickItem *button);

public Q_SLOTS:
    void announce();

private:
    explicit ExpandedAnnouncer(QQuickItem *button) : QObject(button), m_button(button) {}
    QQuickItem *m_button;
};

} // namespace norva
