#pragma once
// What assistive technology is told of a text input that can hide its
// characters (the kit's obscured text field).
//
// Qt's own interface of a text input hands out the clear text as the value
// and through the text interface whatever the echo mode. An input that
// declares the property `concealsText` gets this interface instead: while
// `concealsText` is true it gives the text as drawn (the masking characters,
// `displayText`), marks itself a password text and keeps its name; once the
// user shows the characters it gives the text.
//
// The name is the input's `accessibleName` property when it declares one,
// else its attached Accessible.name: once assistive technology is active, Qt
// Quick marks the attached state of a password input and then reports no
// attached name, and the user would hear an unnamed field.

#include "core/accessible_item.h"
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>

#include <QAccessibleObject>
#include <QQuickItem>

namespace norva {

// Installs the factory of the interface below (once; later calls do
// nothing). Factories installed later are asked first, so it wins over
// Qt Quick's for the inputs it handles. Call before views are built.
void installConcealedTextAccessibility();

class ConcealedTextAccessible : public accessible_item::LeafItemAccessible,
                                public QAccessibleTextInterface,
                                public QAccessibleActionInterface {
public:
    explicit ConcealedTextAccessible(QQuickItem *input);

    // The name of the property that selects this interface.
    static constexpr const char *kMarker = "concealsText";
    // The name of the property that names the input.
    static constexpr const char *kName = "accessibleName";

    QString text(QAccessible::Text kind) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // Text: the value, as the user may hear it.
    void selection(int index, int *start, int *end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    // A single character by characters, else the whole line: the field
    // holds one line, and Qt's generic search does not end on it.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int *start, int *end) const override;

    // Actions: focus.
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &name) const override;

private:
    QQuickItem *input() const { return item(); }
    bool concealed() const;
    QString value() const;
    QVariant attached(const char *name) const;
};

} // namespace norva
