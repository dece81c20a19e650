#pragma once
// What the client's own accessible interfaces of Qt Quick items share: the
// parent Qt Quick would give, the item's rectangle on the screen, whether
// the user can see it, and its attached Accessible properties.

#include <QAccessibleInterface>
#include <QRect>
#include <QVariant>

class QQuickItem;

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

} // namespace norva::accessible_item
