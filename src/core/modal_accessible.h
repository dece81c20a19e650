#pragma once
// What assistive technology is offered while a modal sheet is up.
//
// A modal sheet covers the page below it, yet Qt Quick keeps offering the
// page's controls as showing. An item that declares the property
// `coveredByModal` (and an Accessible role, so that Qt Quick counts it in
// the tree) gets the interface below instead of Qt Quick's: a plain pane
// that lists its accessible descendants as Qt Quick does (an item QML marks
// Accessible.ignored is no node; its children take its place), and, while
// `coveredByModal` is true, reports itself hidden and lists none.
//
// A popup's own item is offered as an unnamed dialog around its content;
// AccessibleTree.leaveOut() takes such an item out of the tree (its
// children take its place).

#include <QAccessibleObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace norva {

// Installs the factory of the interface below (once; later calls do
// nothing). Call before views are built.
void installModalAccessibility();

class CoveredItemAccessible : public QAccessibleObject {
public:
    explicit CoveredItemAccessible(QQuickItem *item);

    // The name of the property that selects this interface.
    static constexpr const char *kMarker = "coveredByModal";

    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *focusChild() const override;
    QWindow *window() const override;
    QRect rect() const override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QQuickItem *item() const { return m_item.data(); }
    bool covered() const;
    // The accessible items below the item, in the order Qt Quick lists them.
    QList<QQuickItem *> children() const;

    QPointer<QQuickItem> m_item;
};

// For QML: AccessibleTree.leaveOut(item).
class AccessibleTree : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit AccessibleTree(QObject *parent = nullptr);
    // `item` itself is no node of the tree; its accessible children are
    // offered in its place. `context` is an object made by QML (for the
    // attached property's lookup), e.g. the caller.
    Q_INVOKABLE void leaveOut(QQuickItem *item, QObject *context) const;
};

} // namespace norva
