/*
 * Answers what an accessibility client asks about one Qt Quick item: where it hangs in the tree,
 * where it is on the screen and whether it can be seen. The free functions work from the item's
 * parent chain and window and keep no state; the leaf class hands its parent and rectangle queries
 * to them and reports no children. A null item is accepted throughout, because an interface can
 * outlive its item.
 */
#include "core/accessible_item.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace norva::accessible_item {

QAccessibleInterface *parentOf(const QQuickItem *item)
{
    if (!item)
        return nullptr;
    QQuickWindow *window = item->window();
    QQuickItem *content = window ? window->contentItem() : nullptr;
    // The content item is compared before its own interface is asked for, so reaching it gives the
    // window's. Without a window `content` is null and never matches.
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (at == content)
            return QAccessible::queryAccessibleInterface(window);
        if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(at))
            return node;
    }
    return nullptr;
}

QRect screenRect(const QQuickItem *item)
{
    if (!item || !item->window() || !item->isVisible())
        return QRect();
    const QPointF scene = item->mapToScene(QPointF(0, 0));
    const QPoint screen = item->window()->mapToGlobal(scene.toPoint());
    // The size is cut to whole pixels: a width of 10.7 becomes 10.
    return QRect(screen, QSize(int(item->width()), int(item->height())));
}

bool hidden(const QQuickItem *item)
{
    return !item || !item->window() || !item->window()->isVisible() || !item->isVisible()
           || qFuzzyIsNull(item->opacity());
}

QVariant attached(QQuickItem *item, const char *name)
{
    if (!item)
        return {};
    // The item's QML context is needed to resolve the attached type's name.
    return QQmlProperty(item, QStringLiteral("Accessible.") + QLatin1String(name), qmlContext(item)).read();
}

QAccessibleInterface *LeafItemAccessible::parent() const
{
    return parentOf(item());
}

QAccessibleInterface *LeafItemAccessible::child(int) const
{
    return nullptr;
}

int LeafItemAccessible::childCount() const
{
    return 0;
}

int LeafItemAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QAccessibleInterface *LeafItemAccessible::childAt(int, int) const
{
    return nullptr;
}

QAccessibleInterface *LeafItemAccessible::focusChild() const
{
    return nullptr;
}

QWindow *LeafItemAccessible::window() const
{
    return item() ? item()->window() : nullptr;
}

QRect LeafItemAccessible::rect() const
{
    return screenRect(item());
}

} // namespace norva::accessible_item
