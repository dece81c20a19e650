#pragma once
// What the client's own accessible interfaces of Qt Quick items share: the
// parent Qt Quick would give, the item's rectangle on the screen, whether
// the user can see it, its attached Accessible properties, and the tree
// position of an item that has no children of its own.

#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QVariant>

namespace norva::accessible_item {

// The nearest ancestor that has an interface (Qt Quick gives one only to
// accessible items), else the window's.
QAccessibleInterface *parentOf(const QQuickItem *item);
// The item's rectangle in screen coordinates; empty while it is not shown.
QRect screenRect(const QQuickItem *item);
// Not in a visible window, not visible itself, or fully transparent.
bool hidden(const QQuickItem *item);
// The attached Accessible property `name` ("name", "description", ...).
QVariant attached(QQuickItem *item, const char *name);

// An interface of one Qt Quick item that has no children in the tree: its
// parent, window and rectangle as Qt Quick would give them. Subclasses give
// the role, texts, state and their own interfaces.
class LeafItemAccessible : public QAccessibleObject {
public:
    explicit LeafItemAccessible(QQuickItem *item) : QAccessibleObject(item), m_item(item) {}

    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QWindow *window() const override;
    QRect rect() const override;

protected:
    // Null once the item is gone.
    QQuickItem *item() const { return m_item.data(); }

private:
    QPointer<QQuickItem> m_item;
};

} // namespace norva::accessible_item
