#include "core/modal_accessible.h"

#include "core/accessible_item.h"
#include "core/core_logging.h"

#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>

namespace norva {

namespace {

// Tells assistive technology that the item was hidden or shown again
// whenever its marker changes.
class CoverRelay : public QObject {
    Q_OBJECT
public:
    explicit CoverRelay(QQuickItem *item) : QObject(item)
    {
        const QMetaObject *meta = item->metaObject();
        const QMetaProperty marker = meta->property(meta->indexOfProperty(CoveredItemAccessible::kMarker));
        if (marker.hasNotifySignal())
            connect(item, marker.notifySignal(), this, metaObject()->method(metaObject()->indexOfSlot("changed()")));
    }

public Q_SLOTS:
    void changed()
    {
        auto *item = static_cast<QQuickItem *>(parent());
        QAccessible::State which;
        which.invisible = true;
        QAccessibleStateChangeEvent state(item, which);
        QAccessible::updateAccessibility(&state);
        QAccessibleEvent shown(item, item->property(CoveredItemAccessible::kMarker).toBool() ? QAccessible::ObjectHide
                                                                                             : QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
};

// Whether QML set the item's attached Accessible.ignored. Qt Quick lists
// an ignored item's children in its place; its interface may still be
// known (with a screen reader on, Qt Quick makes an item's interface as soon
// as the item gets its Accessible properties, before `ignored` is set, and
// keeps it), so being known does not make an item a node.
bool ignoredInQml(const QQuickItem *item)
{
    // The attached object is the item's child. Looked up, never made: making
    // it would make the item accessible.
    for (const QObject *child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("ignored").toBool();
    return false;
}

QAccessibleInterface *coveredItemFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || item->metaObject()->indexOfProperty(CoveredItemAccessible::kMarker) < 0)
        return nullptr;
    if (!item->findChild<CoverRelay *>(QString(), Qt::FindDirectChildrenOnly))
        new CoverRelay(item);
    return new CoveredItemAccessible(item);
}

} // namespace

void installModalAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&coveredItemFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

CoveredItemAccessible::CoveredItemAccessible(QQuickItem *item) : QAccessibleObject(item), m_item(item) {}

bool CoveredItemAccessible::covered() const
{
    return !item() || item()->property(kMarker).toBool();
}

QList<QQuickItem *> CoveredItemAccessible::children() const
{
    QList<QQuickItem *> out;
    if (covered())
        return out;
    QList<QQuickItem *> pending = item()->childItems();
    // Depth first, in the items' order: an accessible item is a child, the
    // others (and the ignored ones) give their own children in their place.
    while (!pending.isEmpty()) {
        QQuickItem *at = pending.takeFirst();
        if (!ignoredInQml(at) && QAccessible::queryAccessibleInterface(at)) {
            out.append(at);
            continue;
        }
        const QList<QQuickItem *> below = at->childItems();
        for (qsizetype i = below.size(); i > 0; --i)
            pending.prepend(below[i - 1]);
    }
    return out;
}

QAccessibleInterface *CoveredItemAccessible::parent() const
{
    return accessible_item::parentOf(item());
}

QAccessibleInterface *CoveredItemAccessible::child(int index) const
{
    const QList<QQuickItem *> items = children();
    if (index < 0 || index >= items.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(items[index]);
}

int CoveredItemAccessible::childCount() const
{
    return int(children().size());
}

int CoveredItemAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    return int(children().indexOf(qobject_cast<QQuickItem *>(child->object())));
}

QAccessibleInterface *CoveredItemAccessible::focusChild() const
{
    return nullptr;
}

QWindow *CoveredItemAccessible::window() const
{
    return item() ? item()->window() : nullptr;
}

QRect CoveredItemAccessible::rect() const
{
    return accessible_item::screenRect(item());
}

QString CoveredItemAccessible::text(QAccessible::Text) const
{
    return QString();
}

QAccessible::Role CoveredItemAccessible::role() const
{
    return QAccessible::Pane;
}

QAccessible::State CoveredItemAccessible::state() const
{
    QAccessible::State state;
    if (!item()) {
        state.invalid = true;
        return state;
    }
    if (covered() || !item()->window() || !item()->window()->isVisible() || !item()->isVisible())
        state.invisible = true;
    return state;
}

// ------------------------------------------------------------ AccessibleTree

AccessibleTree::AccessibleTree(QObject *parent) : QObject(parent) {}

void AccessibleTree::leaveOut(QQuickItem *item, QObject *context) const
{
    if (!item)
        return;
    QQmlProperty ignored(item, QStringLiteral("Accessible.ignored"), qmlContext(context));
    if (!ignored.write(true))
        qCWarning(lcCore) << "could not take an item out of the accessible tree";
}

} // namespace norva

#include "modal_accessible.moc"
