/*
 * Answers assistive technology about a text input by reading the item's properties by name on each
 * call, so no text or state is cached here. The factory picks the items; Qt then asks the object
 * for its texts, its state and its text and action interfaces. The field's characters, and their
 * count, come from value(), so its one choice between drawn and clear text governs them all.
 * Requests to change the selection are ignored, while the cursor and the focus can be moved.
 */
#include "core/concealed_text_accessible.h"

#include "core/accessible_item.h"

#include <QQuickWindow>

namespace norva {

namespace {

QAccessibleInterface *concealedTextFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    // The property's presence decides, not its value: an input that shows its characters at this
    // moment gets this interface too, and can hide them later without needing another. Null leaves
    // the object to the other factories.
    if (!item || item->metaObject()->indexOfProperty(ConcealedTextAccessible::kMarker) < 0)
        return nullptr;
    return new ConcealedTextAccessible(item);
}

} // namespace

void installConcealedTextAccessibility()
{
    // The initialiser of a function-local static runs once, so repeated calls do not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&concealedTextFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ConcealedTextAccessible::ConcealedTextAccessible(QQuickItem *input) : LeafItemAccessible(input) {}

bool ConcealedTextAccessible::concealed() const
{
    // Unknown counts as hidden: nothing is given out by mistake.
    return !input() || input()->property(kMarker).toBool();
}

QString ConcealedTextAccessible::value() const
{
    if (!input())
        return QString();
    return input()->property(concealed() ? "displayText" : "text").toString();
}

QVariant ConcealedTextAccessible::attached(const char *name) const
{
    return accessible_item::attached(input(), name);
}

QString ConcealedTextAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        // A declared but empty property still wins: the name is then empty, with no fall back to
        // the attached one.
        if (input() && input()->metaObject()->indexOfProperty(kName) >= 0)
            return input()->property(kName).toString();
        return attached("name").toString();
    case QAccessible::Description:
        return attached("description").toString();
    case QAccessible::Value:
        return value();
    default:
        return QString();
    }
}

QAccessible::Role ConcealedTextAccessible::role() const
{
    return QAccessible::EditableText;
}

QAccessible::State ConcealedTextAccessible::state() const
{
    QAccessible::State state;
    if (!input()) {
        state.invalid = true;
        return state;
    }
    state.editable = true;
    state.focusable = true;
    state.focused = input()->hasActiveFocus();
    state.passwordEdit = concealed();
    state.readOnly = input()->property("readOnly").toBool();
    state.disabled = !input()->isEnabled();
    state.selectableText = true;
    state.invisible = accessible_item::hidden(input());
    return state;
}

void *ConcealedTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The casts matter. Each base class sits at its own address inside the object and the caller
    // receives a bare void pointer, so a plain `this` could point at the wrong base.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QAccessibleObject::interface_cast(type);
}

void ConcealedTextAccessible::selection(int index, int *start, int *end) const
{
    *start = 0;
    *end = 0;
    // There is at most one selection, index 0. For another index, or without an item, both ends
    // stay 0, an empty range.
    if (index == 0 && input()) {
        *start = input()->property("selectionStart").toInt();
        *end = input()->property("selectionEnd").toInt();
    }
}

int ConcealedTextAccessible::selectionCount() const
{
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    // Equal ends are a bare cursor: 3 and 3 count as no selection, 3 and 5 as one.
    return start != end ? 1 : 0;
}

void ConcealedTextAccessible::addSelection(int, int) {}

void ConcealedTextAccessible::removeSelection(int) {}

void ConcealedTextAccessible::setSelection(int, int, int) {}

int ConcealedTextAccessible::cursorPosition() const
{
    return input() ? input()->property("cursorPosition").toInt() : 0;
}

void ConcealedTextAccessible::setCursorPosition(int position)
{
    if (input())
        input()->setProperty("cursorPosition", position);
}

QString ConcealedTextAccessible::text(int start, int end) const
{
    // `end` is exclusive: for "abcdef", 2 and 5 become mid(2, 3), which is "cde".
    return value().mid(start, end - start);
}

QString ConcealedTextAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                                              int *end) const
{
    const QString all = value();
    const int count = int(all.size());
    if (boundary == QAccessible::CharBoundary) {
        // In "abc", offset 2 gives "c" with the range 2 to 3. Offset 3, just past the last
        // character, gives an empty string and -1 for both ends.
        if (offset < 0 || offset >= count) {
            *start = *end = -1;
            return QString();
        }
        *start = offset;
        *end = offset + 1;
        return all.mid(offset, 1);
    }
    *start = 0;
    *end = count;
    return all;
}

QString ConcealedTextAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                                                  int *end) const
{
    // The range check is left to textAtOffset: offset 0 asks for -1 and gets the "nothing there"
    // answer. For larger units the whole text is one piece, so nothing comes before it.
    if (boundary == QAccessible::CharBoundary)
        return textAtOffset(offset - 1, boundary, start, end);
    *start = *end = -1;
    return QString();
}

QString ConcealedTextAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                                                 int *end) const
{
    // Likewise at the other end: in "abc", offset 2 asks for 3 and gets nothing.
    if (boundary == QAccessible::CharBoundary)
        return textAtOffset(offset + 1, boundary, start, end);
    *start = *end = -1;
    return QString();
}

int ConcealedTextAccessible::characterCount() const
{
    return int(value().size());
}

QRect ConcealedTextAccessible::characterRect(int) const
{
    return QRect();
}

int ConcealedTextAccessible::offsetAtPoint(const QPoint &) const
{
    return -1;
}

void ConcealedTextAccessible::scrollToSubstring(int, int) {}

QString ConcealedTextAccessible::attributes(int offset, int *start, int *end) const
{
    *start = offset;
    *end = offset;
    return QString();
}

QStringList ConcealedTextAccessible::actionNames() const
{
    return {setFocusAction()};
}

void ConcealedTextAccessible::doAction(const QString &name)
{
    if (name == setFocusAction() && input())
        input()->forceActiveFocus(Qt::OtherFocusReason);
}

QStringList ConcealedTextAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}

} // namespace norva
