// Keyboard, focus and accessibility of the UI kit, driven through real QML
// views in a headless window: every control is reached by Tab, activated
// once by Space and by Enter (never while disabled or loading), shows the
// focus ring only for keyboard focus, and tells a screen reader its role,
// name and state. Dialogs take the focus when they open and give it back
// when they close, keep Tab inside, and close on Escape only when
// dismissible; the caption strip stays usable above them.

#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using norva::test::QmlFixture;
using norva::test::spin;

namespace {

// A page with a plain button first, so that Tab from it goes to the control.
const char *kPage = R"(
Column {
    id: page
    property int hits: 0
    spacing: 8
    x: 20
    y: 40
    width: 390
    NorvaButton { objectName: "before"; label: "Before" }
    %1
})";

// Walks up the parents starting with the item itself, so an item counts as inside itself. A null
// item gives false, so a window without a focus item fails the checks that use this.
bool isInside(QQuickItem *item, QQuickItem *ancestor)
{
    for (QQuickItem *at = item; at; at = at->parentItem())
        if (at == ancestor)
            return true;
    return false;
}

// The control's own focus ring (a direct child, made the first time the
// control has keyboard focus; nested controls have theirs).
QQuickItem *ringOf(QQuickItem *control)
{
    // Only direct children are looked at. The list is const so that the range loop does not detach
    // Qt's shared container.
    const auto children = control->childItems();
    for (QQuickItem *child : children)
        if (child->objectName() == QLatin1String("focusRing"))
            return child;
    return nullptr;
}

// The centre in scene coordinates, which are those of the window and what the QTest mouse
// functions expect. An item of 100 × 40 at (20, 60) in the scene gives (70, 80).
QPoint keyboardCentreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// An item without an accessible interface gives an empty name, the same as one whose interface has
// no name.
QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// No role has the value -1, so an item without an interface fails the comparison instead of
// matching by chance.
int accessibleRole(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? int(iface->role()) : -1;
}

// Calls a function written in QML, which takes and returns QVariant. The number of arguments has
// to match, and two are passed here, so the QML functions below declare two parameters even when
// they use none. A failed call prints a warning and returns an invalid value, whose toInt() is 0.
QVariant callFunction(QObject *object, const char *method, const QVariant &a = {}, const QVariant &b = {})
{
    QVariant result;
    if (!QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                   Q_ARG(QVariant, b)))
        qWarning() << "cannot call" << method;
    return result;
}

// JavaScript object literals for the items of a NavBar. They are put into the QML text and
// evaluated when the page loads.
const QString kHome = QStringLiteral(R"({ iconAsset: "assets/icons/nav_home.svg", label: "Home" })");
const QString kSplit = QStringLiteral(R"({ iconAsset: "assets/icons/nav_split.svg", label: "Routing" })");

} // namespace

// Each test loads a small QML page into a fixture of its own, sends key, mouse or accessibility
// events to it, and reads the outcome back through properties, the window's focus item and the
// accessible interface. Where a page needs an action or a lookup, it offers a QML function that
// callFunction runs.
class KitKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // --- Every control: Tab, Space, Enter, role, name, state ---------------
    void controls_data()
    {
        QTest::addColumn<QString>("control");        // QML; "page.hits++" counts an activation
        QTest::addColumn<int>("tabs");               // Tab presses from the button before it
        QTest::addColumn<QString>("focused");        // objectName of the item that should get focus; "" none
        QTest::addColumn<QStringList>("activating"); // of "space", "enter": each adds one hit
        // Held as int so that it can be compared with accessibleRole(), which uses -1 for an item
        // without an interface.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("checked"); // -1 not checkable, else 0/1
        QTest::addColumn<bool>("ring");   // the focus ring shows

        // Shorthands for the "activating" column: "both" means that Space and Enter each count one
        // hit, "none" that neither does.
        const QStringList both{"space", "enter"};
        const QStringList none;
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

        row("button") << R"(NorvaButton { objectName: "target"; label: "Connect"; onClicked: page.hits++ })" << 1
                      << "target" << both << int(QAccessible::Button) << "Connect" << -1 << true;
        row("small secondary button")
            << R"(NorvaButton { objectName: "target"; type: NorvaButton.Secondary; size: NorvaButton.Small; label: "Copy"; onClicked: page.hits++ })"
            << 1 << "target" << both << int(QAccessible::Button) << "Copy" << -1 << true;
        // An empty "focused" says that Tab must pass the control by. The page then has a single
        // stop, so one Tab from the first button comes back to it.
        row("disabled button")
            << R"(NorvaButton { objectName: "target"; label: "Connect"; enabled: false; onClicked: page.hits++ })" << 1
            << "" << none << int(QAccessible::Button) << "Connect" << -1 << false;
        // A loading button keeps the focus (it was usually just pressed)
        // but ignores both keys.
        row("loading button")
            << R"(NorvaButton { objectName: "target"; label: "Sign in"; loading: true; onClicked: page.hits++ })" << 1
            << "target" << none << int(QAccessible::Button) << "Sign in" << -1 << true;
        row("icon button")
            << R"(IconButton { objectName: "target"; iconAsset: "assets/icons/refresh.svg"; accessibleName: "Refresh"; onClicked: page.hits++ })"
            << 1 << "target" << both << int(QAccessible::Button) << "Refresh" << -1 << true;
        row("disabled icon button")
            << R"(IconButton { objectName: "target"; iconAsset: "assets/icons/close.svg"; accessibleName: "Close"; enabled: false; onClicked: page.hits++ })"
            << 1 << "" << none << int(QAccessible::Button) << "Close" << -1 << false;
        // The focus goes to an item inside the caption button, named after it with "-button"
        // added, so role, name and ring are read from that item.
        row("caption button")
            << R"(CaptionButton { objectName: "target"; iconAsset: "assets/icons/window_minimize.svg"; semanticLabel: "minimize"; onPressed: page.hits++ })"
            << 1 << "target-button" << both << int(QAccessible::Button) << "minimize" << -1 << true;
        // The handler counts only a request for the opposite value. The caller leaves value at
        // false, so every press asks for true again, and Space, Enter and the keypad's Enter each
        // add a hit.
        row("checkbox")
            << R"(NorvaCheckbox { objectName: "target"; value: false; accessibleName: "Kill switch"; onToggled: (checked) => { if (checked) page.hits++ } })"
            << 1 << "target" << both << int(QAccessible::CheckBox) << "Kill switch" << 0 << true;
        row("ticked checkbox")
            << R"(NorvaCheckbox { objectName: "target"; value: true; accessibleName: "Kill switch"; onToggled: (checked) => { if (!checked) page.hits++ } })"
            << 1 << "target" << both << int(QAccessible::CheckBox) << "Kill switch" << 1 << true;
        // The handler counts any request, whatever its value, so a disabled checkbox that reacted
        // in either direction would be noticed.
        row("disabled checkbox")
            << R"(NorvaCheckbox { objectName: "target"; value: true; accessibleName: "Kill switch"; enabled: false; onToggled: page.hits++ })"
            << 1 << "" << none << int(QAccessible::CheckBox) << "Kill switch" << 1 << false;
        row("switch")
            << R"(NorvaSwitch { objectName: "target"; value: true; accessibleName: "Auto-connect"; onToggled: (checked) => { if (!checked) page.hits++ } })"
            << 1 << "target" << both << int(QAccessible::CheckBox) << "Auto-connect" << 1 << true;
        row("disabled switch")
            << R"(NorvaSwitch { objectName: "target"; value: false; accessibleName: "Auto-connect"; enabled: false; onToggled: page.hits++ })"
            << 1 << "" << none << int(QAccessible::CheckBox) << "Auto-connect" << 0 << false;
        // A radio button is checked when its value equals groupValue: "a" against "b" gives 0
        // here, "a" against "a" gives 1 in the next row.
        row("radio")
            << R"(NorvaRadio { objectName: "target"; value: "a"; groupValue: "b"; accessibleName: "Sites"; onChosen: (v) => { if (v === "a") page.hits++ } })"
            << 1 << "target" << both << int(QAccessible::RadioButton) << "Sites" << 0 << true;
        // Choosing the entry that is already selected still reports it, so both keys count here
        // too.
        row("selected radio")
            << R"(NorvaRadio { objectName: "target"; value: "a"; groupValue: "a"; accessibleName: "Sites"; onChosen: (v) => { if (v === "a") page.hits++ } })"
            << 1 << "target" << both << int(QAccessible::RadioButton) << "Sites" << 1 << true;
        row("disabled radio")
            << R"(NorvaRadio { objectName: "target"; value: "a"; groupValue: "b"; accessibleName: "Sites"; enabled: false; onChosen: page.hits++ })"
            << 1 << "" << none << int(QAccessible::RadioButton) << "Sites" << 0 << false;
        // Each segment is a Tab stop of its own, whichever is selected: one Tab reaches segment 0,
        // two reach segment 1. The handler checks the index, so a hit from the wrong segment does
        // not count.
        row("first segment")
            << R"(SegmentedTabs { width: 300; items: ["Sites", "Apps"]; selectedIndex: 1; onIndexChosen: (i) => { if (i === 0) page.hits++ } })"
            << 1 << "segment0" << both << int(QAccessible::PageTab) << "Sites" << 0 << true;
        row("selected segment")
            << R"(SegmentedTabs { width: 300; items: ["Sites", "Apps"]; selectedIndex: 1; onIndexChosen: (i) => { if (i === 1) page.hits++ } })"
            << 2 << "segment1" << both << int(QAccessible::PageTab) << "Apps" << 1 << true;
        // The accessible name joins title and value with a comma. The disabled row below has no
        // value, and its name is the title alone.
        row("chevron row")
            << R"(ChevronRow { objectName: "target"; width: 300; title: "DNS server"; value: "Cloudflare"; onTapped: page.hits++ })"
            << 1 << "target" << both << int(QAccessible::Button) << "DNS server, Cloudflare" << -1 << true;
        row("disabled chevron row")
            << R"(ChevronRow { objectName: "target"; width: 300; title: "Language"; enabled: false; onTapped: page.hits++ })"
            << 1 << "" << none << int(QAccessible::Button) << "Language" << -1 << false;
        // As with the segments, every option is a Tab stop, and the unselected one reports 0 for
        // checked while "gVisor", the selected one, reports 1.
        row("option")
            << R"(OptionList { width: 300; options: ["System", "gVisor"]; selected: "gVisor"; onOptionSelected: (o) => { if (o === "System") page.hits++ } })"
            << 1 << "option0" << both << int(QAccessible::ListItem) << "System" << 0 << true;
        row("selected option")
            << R"(OptionList { width: 300; options: ["System", "gVisor"]; selected: "gVisor"; onOptionSelected: (o) => { if (o === "gVisor") page.hits++ } })"
            << 2 << "option1" << both << int(QAccessible::ListItem) << "gVisor" << 1 << true;
        // selectedIndex is a constant, so a tap asks for entry 1 without selecting it; the entry
        // reports 0 for checked, while entry 0 in the next row reports 1.
        row("navigation entry") << QStringLiteral("NavBar { width: 390; selectedIndex: 0; items: [%1, %2]; "
                                                  "onEntryTapped: (i) => { if (i === 1) page.hits++ } }")
                                       .arg(kHome, kSplit)
                                << 2 << "navItem1" << both << int(QAccessible::PageTab) << "Routing" << 0 << true;
        row("selected navigation entry") << QStringLiteral("NavBar { width: 390; selectedIndex: 0; items: [%1, %2]; "
                                                           "onEntryTapped: (i) => { if (i === 0) page.hits++ } }")
                                                .arg(kHome, kSplit)
                                         << 1 << "navItem0" << both << int(QAccessible::PageTab) << "Home" << 1 << true;
        // Text fields: Space types, Enter submits; the border shows focus.
        row("text field") << R"(AppTextField { width: 300; label: "Access key"; onSubmitted: page.hits++ })" << 1
                          << "fieldInput" << QStringList{"enter"} << int(QAccessible::EditableText) << "Access key"
                          << -1 << false;
        row("text field without label")
            << R"(AppTextField { width: 300; hint: "example.com"; onSubmitted: page.hits++ })" << 1 << "fieldInput"
            << QStringList{"enter"} << int(QAccessible::EditableText) << "example.com" << -1 << false;
        // The first Tab goes to the input, the second to the toggle. Each press flips the obscured
        // state and the handler counts changes in both directions, so Space shows the characters
        // and Enter hides them again. The expected name is the one before the first press.
        row("eye toggle")
            << R"(AppTextField { width: 300; label: "Access key"; obscure: true; onObscuredChanged: page.hits++ })" << 2
            << "fieldVisibilityToggle" << both << int(QAccessible::Button) << "Show characters" << -1 << true;
        // This row has no handler that counts, so it is about the focus, the role and the name,
        // which comes from the hint.
        row("search field") << R"(SearchField { width: 300; hint: "Search applications" })" << 1 << "searchInput"
                            << none << int(QAccessible::EditableText) << "Search applications" << -1 << false;
        // Space clears and hands the focus back to the input, where Enter
        // does nothing.
        row("search clear control")
            << R"(SearchField { width: 300; hint: "Search"; text: "tele"; onEdited: (t) => { if (t === "") page.hits++ } })"
            << 2 << "searchClear" << QStringList{"space"} << int(QAccessible::Button) << "Clear" << -1 << true;
    }

    // The order matters: Tab and focus first, then what a screen reader gets, and the activating
    // keys last, since a press may change a control's name or move the focus.
    void controls()
    {
        QFETCH(QString, control);
        QFETCH(int, tabs);
        QFETCH(QString, focused);
        QFETCH(QStringList, activating);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(int, checked);
        QFETCH(bool, ring);

        QmlFixture fixture;
        QQuickItem *page = fixture.load(QString::fromLatin1(kPage).arg(control));
        QVERIFY(page);
        QQuickItem *before = fixture.find(QStringLiteral("before"));
        // Every row starts from the same place, the plain button in front of the control, so the
        // "tabs" column counts from there.
        before->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(before->hasActiveFocus());
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(fixture.window(), Qt::Key_Tab);

        // A control that Tab skips is still looked at for its role, name and state, under its own
        // name "target".
        const QString probeName = focused.isEmpty() ? QStringLiteral("target") : focused;
        QQuickItem *probe = fixture.find(probeName);
        QVERIFY2(probe, qPrintable(probeName));
        QQuickItem *focus = fixture.window()->activeFocusItem();
        if (focused.isEmpty()) {
            // Skipped by Tab: the focus went round to the first button.
            QVERIFY(!isInside(focus, probe));
            QCOMPARE(focus, before);
        } else {
            QCOMPARE(focus, probe);
            // The ring may not exist or may exist and be hidden; both count as no ring. Text
            // inputs take this path with ring set to false although they have the focus.
            QQuickItem *focusRing = ringOf(probe);
            QCOMPARE(focusRing != nullptr && focusRing->isVisible(), ring);
        }

        // What a screen reader gets for it.
        QCOMPARE(accessibleRole(probe), role);
        QCOMPARE(accessibleName(probe), name);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(probe);
        QVERIFY(iface);
        // Controls marked -1 are not asked for a checked state. The others must also say that they
        // are checkable, or a screen reader would not announce the value.
        if (checked >= 0) {
            QVERIFY(iface->state().checkable);
            // The state is a one-bit field of an unsigned type; int() gives it the type of the
            // expected column.
            QCOMPARE(int(iface->state().checked), checked);
        }

        // Each activating key activates once; the others (and every key on
        // a disabled or loading control) do nothing.
        int expected = 0;
        // The count adds up over the loop: with both keys active it is 1 after Space and 2 after
        // Enter, with Enter alone 0 and then 1. Space has to come first for the search field's
        // clear control, as it moves the focus to the input before Enter is tried.
        for (const auto &[key, label] : {std::pair{Qt::Key_Space, "space"}, std::pair{Qt::Key_Return, "enter"}}) {
            QTest::keyClick(fixture.window(), key);
            QCoreApplication::processEvents();
            if (activating.contains(QLatin1String(label)))
                ++expected;
            QVERIFY2(page->property("hits").toInt() == expected,
                     qPrintable(QStringLiteral("after %1: %2 hits").arg(label).arg(page->property("hits").toInt())));
        }
        // The keypad's Enter counts as Enter.
        if (activating.contains(QLatin1String("enter")) && fixture.window()->activeFocusItem() == probe) {
            // Qt gives the keypad's Enter a key code of its own, so a control that handles only
            // Key_Return would miss it. It is tried only while the focus is still on the control,
            // and adds one more hit: a third for a button, a second for a text field.
            QTest::keyClick(fixture.window(), Qt::Key_Enter);
            QCOMPARE(page->property("hits").toInt(), expected + 1);
        }
    }

    // --- The checkbox and the switch show only their caller's value ------
    // Each way of activating one asks once for the other value; the control
    // shows the new value only if the caller takes it (a screen reader hears
    // the value shown). A press that moves across the switch is still a tap.
    void togglesShowTheCallersValue_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("gesture"); // click, drag, space, enter, toggle action, press action
        QTest::addColumn<bool>("callerTakes");

        // Two types, six gestures and two kinds of caller give 24 rows, with names such as
        // "NorvaSwitch, drag, caller takes it".
        for (const char *type : {"NorvaCheckbox", "NorvaSwitch"})
            for (const char *gesture : {"click", "drag", "space", "enter", "toggle action", "press action"})
                for (bool takes : {false, true})
                    QTest::addRow("%s, %s, caller %s", type, gesture, takes ? "takes it" : "keeps its value")
                        << QString::fromLatin1(type) << QString::fromLatin1(gesture) << takes;
    }

    // The page plays the caller: it holds the value the control is bound to, records every request
    // in "asked", and takes the new value over only when "takes" is true.
    void togglesShowTheCallersValue()
    {
        QFETCH(QString, type);
        QFETCH(QString, gesture);
        QFETCH(bool, callerTakes);

        QmlFixture fixture;
        // The control's value is bound to page.value, so what it shows should change only when the
        // page changes. The handler records the request before deciding whether to accept it.
        const QString control = QStringLiteral(
                                    R"(%1 { objectName: "target"; accessibleName: "Kill switch"; value: page.value;
                                   onToggled: (checked) => { page.asked.push(checked); if (page.takes) page.value = checked } })")
                                    .arg(type);
        // The page's own properties go into the same slot as the control, since QML accepts
        // property declarations anywhere in an object. The inner text gets true or false for its
        // %1 and the control for its %2.
        QQuickItem *page = fixture.load(
            QString::fromLatin1(kPage).arg(QStringLiteral("property bool value: false\n"
                                                          "    property bool takes: %1\n"
                                                          "    property var asked: []\n    %2")
                                               .arg(callerTakes ? "true" : "false", control)));
        QVERIFY(page);
        QQuickItem *target = fixture.find(QStringLiteral("target"));
        QVERIFY(target);
        // Only the switch is expected to have a thumb; for the checkbox this is null and the thumb
        // check is left out. Its position is taken now, while the value is still false, as the
        // reference for "off".
        QQuickItem *thumb = fixture.find(QStringLiteral("switchThumb"));
        const qreal thumbOff = thumb ? thumb->x() : 0;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
        QVERIFY(iface);

        const QPoint centre = keyboardCentreOf(target);
        if (gesture == QLatin1String("click")) {
            QTest::mouseClick(fixture.window(), Qt::LeftButton, {}, centre);
        } else if (gesture == QLatin1String("drag")) {
            // From a third left of the centre to a third right of it, inside.
            const int third = int(target->width() / 3);
            // A third of the width to either side of the centre stays within the control, whose
            // edge is half a width away.
            QTest::mousePress(fixture.window(), Qt::LeftButton, {}, centre - QPoint(third, 0));
            // For a width of 48 a third is 16, and the integer steps put the pointer at -10, -5,
            // 0, 5, 10 and 16 from the centre, so it crosses the middle in small moves before the
            // release.
            for (int step = -2; step <= 3; ++step)
                QTest::mouseMove(fixture.window(), centre + QPoint(step * third / 3, 0));
            QTest::mouseRelease(fixture.window(), Qt::LeftButton, {}, centre + QPoint(third, 0));
        } else if (gesture == QLatin1String("space") || gesture == QLatin1String("enter")) {
            target->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(fixture.window(), gesture == QLatin1String("space") ? Qt::Key_Space : Qt::Key_Return);
        } else {
            // The way a screen reader operates a control, without a pointer or a key. Toggle and
            // press are separate actions, and each has to lead to the same single request.
            QAccessibleActionInterface *actions = iface->actionInterface();
            QVERIFY(actions);
            actions->doAction(gesture == QLatin1String("toggle action") ? QAccessibleActionInterface::toggleAction()
                                                                        : QAccessibleActionInterface::pressAction());
        }
        QCoreApplication::processEvents();

        // The value starts at false, so the one request has to be for true. A gesture handled
        // twice, once for the press and once for the release, would show as two entries.
        QCOMPARE(page->property("asked").toList(), QVariantList{true});
        QCOMPARE(page->property("value").toBool(), callerTakes);
        // The shown state and the accessible one must both follow the caller: after a refused
        // request they still read false, although the control was activated.
        QCOMPARE(target->property("checked").toBool(), callerTakes);
        QCOMPARE(bool(iface->state().checked), callerTakes);
        if (thumb) // the thumb slides to the value shown, never with the pointer
            QTRY_COMPARE(thumb->x() > thumbOff, callerTakes);

        // The caller can always move the value itself.
        page->setProperty("value", !callerTakes);
        // The page changes its value without any gesture, and the control has to follow. A control
        // that had assigned its own value during the gesture would have cut the binding and would
        // stay where it was.
        QCOMPARE(target->property("checked").toBool(), !callerTakes);
        QCOMPARE(bool(iface->state().checked), !callerTakes);
    }

    // The ring is for keyboard focus only: a click focuses without it.
    void focusRingOnlyForKeyboard_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("button") << R"(NorvaButton { objectName: "target"; label: "Connect" })";
        QTest::newRow("checkbox") << R"(NorvaCheckbox { objectName: "target" })";
        QTest::newRow("chevron row") << R"(ChevronRow { objectName: "target"; width: 300; title: "DNS server" })";
    }

    void focusRingOnlyForKeyboard()
    {
        QFETCH(QString, control);
        QmlFixture fixture;
        QVERIFY(fixture.load(QString::fromLatin1(kPage).arg(control)));
        QQuickItem *target = fixture.find(QStringLiteral("target"));
        // The first focus comes from the mouse, before the control has had any keyboard focus.
        fixture.clickAt(target);
        QVERIFY(target->hasActiveFocus());
        QQuickItem *ring = ringOf(target);
        // The ring may not have been made yet, so a missing one passes as well as a hidden one.
        QVERIFY(!ring || !ring->isVisible());
        // Back to the first button and forward again, so the same control now gets its focus from
        // the keyboard.
        QTest::keyClick(fixture.window(), Qt::Key_Backtab);
        QTest::keyClick(fixture.window(), Qt::Key_Tab);
        QVERIFY(target->hasActiveFocus());
        // Looked up again, because the ring may have been created only by this keyboard focus.
        ring = ringOf(target);
        QVERIFY(ring && ring->isVisible());
        // A click on the focused control takes the ring away again.
        QTest::keyClick(fixture.window(), Qt::Key_Backtab);
        fixture.clickAt(target);
        QVERIFY(target->hasActiveFocus());
        // The pointer from the earlier lookup is used again, so this relies on the ring being
        // hidden and not deleted once it has been made.
        QVERIFY(!ring->isVisible());
    }

    // The text field is a focus scope: the focus a page gives the field
    // (`focus: true`, forceActiveFocus() on it) goes on to its input, so
    // typing needs no reach into the field's inside.
    void textFieldTakesFocusForItsInput_data()
    {
        QTest::addColumn<QString>("field");
        // True when the test calls forceActiveFocus() on the field itself; false when "focus:
        // true" in the QML has to be enough.
        QTest::addColumn<bool>("force");
        QTest::newRow("focus: true")
            << R"(AppTextField { objectName: "target"; width: 300; label: "Key"; focus: true })" << false;
        QTest::newRow("forceActiveFocus")
            << R"(AppTextField { objectName: "target"; width: 300; hint: "example.com" })" << true;
        QTest::newRow("obscured") << R"(AppTextField { objectName: "target"; width: 300; obscure: true; focus: true })"
                                  << false;
    }

    void textFieldTakesFocusForItsInput()
    {
        QFETCH(QString, field);
        QFETCH(bool, force);
        QmlFixture fixture;
        QVERIFY(fixture.load(QString::fromLatin1(kPage).arg(field)));
        QQuickItem *target = fixture.find(QStringLiteral("target"));
        // Searched within the field, as the item that has to end up with the focus is a child and
        // not the field.
        QQuickItem *input = QmlFixture::findIn(target, QStringLiteral("fieldInput"));
        QVERIFY(input);
        if (force)
            target->forceActiveFocus();
        // Waited for rather than checked at once, since the focus may reach the input slightly
        // after the page has loaded.
        QTRY_VERIFY(input->hasActiveFocus());
        QVERIFY(target->property("focused").toBool());
        // The keys go to the window and not to the input, so the text can only arrive if the focus
        // really was passed on. The obscured field returns the same plain "abc", as only its
        // display is masked.
        for (const char key : {'a', 'b', 'c'})
            QTest::keyClick(fixture.window(), key);
        QCOMPARE(target->property("text").toString(), QStringLiteral("abc"));
    }

    // The button's pressed look is the same from the keyboard: Enter shows
    // it for the minimum time, Space for as long as the key is down.
    void buttonLatchFromKeyboard()
    {
        QmlFixture fixture;
        QQuickItem *page = fixture.load(QString::fromLatin1(kPage).arg(QStringLiteral(
            R"(NorvaButton { objectName: "target"; label: "Go"; minimumPressMs: 400; onClicked: page.hits++ })")));
        QVERIFY(page);
        QQuickItem *button = fixture.find(QStringLiteral("target"));
        button->forceActiveFocus(Qt::TabFocusReason);
        // This click presses and releases Enter at once. The hit is counted immediately, while the
        // pressed look outlasts the key because of minimumPressMs.
        QTest::keyClick(fixture.window(), Qt::Key_Return);
        QCOMPARE(page->property("hits").toInt(), 1);
        QVERIFY(button->property("latched").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!button->property("latched").toBool(), 2000);
        QTest::keyPress(fixture.window(), Qt::Key_Space);
        QVERIFY(button->property("latched").toBool());
        // Space counts on release, so the key going down shows the pressed look but leaves the
        // hits at 1.
        QCOMPARE(page->property("hits").toInt(), 1);
        // Longer than the minimum of 400 ms, so a look that still holds now is kept by the key and
        // not by the timer.
        spin(500ms);
        QVERIFY(button->property("latched").toBool());
        QTest::keyRelease(fixture.window(), Qt::Key_Space);
        QCOMPARE(page->property("hits").toInt(), 2);
        // The minimum time ran out while the key was down, so the pressed look ends with the
        // release and needs no waiting.
        QVERIFY(!button->property("latched").toBool());
    }

    // --- Dialogs ------------------------------------------------------------
    void dialogFocus_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<int>>("keys"); // pressed after the focus checks
        // Otherwise the value the dialog's callback receives, as text: "true" or "false" for the
        // prompt's answers, "none" when it closes without a result.
        QTest::addColumn<QString>("result");  // "open" when it must stay open

        using K = QList<int>;
        // The first two rows differ only in the dismissible flag, so they show that this flag
        // decides what Escape does.
        QTest::newRow("escape dismisses") << "card" << true << "DNS server" << K{Qt::Key_Escape} << "none";
        QTest::newRow("escape ignored") << "card" << false << "DNS server" << K{Qt::Key_Escape} << "open";
        QTest::newRow("prompt ignores escape")
            << "prompt" << false << "Settings changed" << K{Qt::Key_Escape} << "open";
        // Tab order in the prompt: primary, tertiary, then the close
        // control, which comes last in the sheet.
        QTest::newRow("restart now by Enter")
            << "prompt" << false << "Settings changed" << K{Qt::Key_Tab, Qt::Key_Return} << "true";
        QTest::newRow("later by Space") << "prompt" << false << "Settings changed"
                                        << K{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space} << "false";
        QTest::newRow("close control by Enter") << "prompt" << false << "Settings changed"
                                                << K{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << "false";
        // In the card the close control comes first, then the body.
        QTest::newRow("card close by Space")
            << "card" << false << "DNS server" << K{Qt::Key_Tab, Qt::Key_Space} << "none";
        // Shift+Tab goes backwards from the dialog into the end of the card's body. Nothing in the
        // body has a handler that closes the card, so Space there must leave it open, even though
        // it is dismissible.
        QTest::newRow("card body keeps it open")
            << "card" << true << "DNS server" << K{Qt::Key_Backtab, Qt::Key_Space} << "open";
    }

    void dialogFocus()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, dismissible);
        QFETCH(QString, title);
        QFETCH(QList<int>, keys);
        QFETCH(QString, result);

        QmlFixture fixture;
        // The page has two ordinary buttons behind the dialog, so the focus has somewhere wrong to
        // go. open() shows the chosen dialog and returns the number of open ones; its callback
        // adds each result to "results", writing undefined as "none".
        QQuickItem *root = fixture.load(QStringLiteral(R"(
Item {
    property var results: []
    NorvaButton { objectName: "opener"; x: 20; y: 60; label: "Open" }
    NorvaButton { objectName: "other"; x: 20; y: 120; label: "Other" }
    DialogHost { id: host; anchors.fill: parent }
    Component { id: prompt; SettingsChangedPrompt {} }
    Component {
        id: card
        DialogCard {
            title: "DNS server"
            Column {
                width: parent ? parent.width : 0
                NorvaCheckbox { objectName: "cardCheckbox"; accessibleName: "Remember" }
                NorvaButton { objectName: "cardButton"; label: "Save" }
            }
        }
    }
    function open(which, dismissible) {
        NorvaDialogs.showAppDialog(which === "prompt" ? prompt : card, {}, dismissible, function (r) {
            results = results.concat([r === undefined ? "none" : String(r)])
        })
        return host.count
    }
    function count(a, b) { return host.count }
    function dialogItem(a, b) { return host.topLayer ? host.topLayer.contentItem : null }
})"));
        QVERIFY(root);
        QQuickItem *opener = fixture.find(QStringLiteral("opener"));
        // Given with a Tab reason, so that the button has its ring before the dialog opens. The
        // last check expects that ring to come back together with the focus.
        opener->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(callFunction(root, "open", dialog, dismissible).toInt(), 1);
        fixture.settle();

        // The focus is in the dialog, which a screen reader announces with
        // its title.
        auto *layer = qvariant_cast<QQuickItem *>(callFunction(root, "dialogItem"));
        QVERIFY(layer);
        // The focus is on the item with the dialog role, not on its first control. That is why the
        // key lists of the rows need one Tab to reach the first control.
        QQuickItem *focus = fixture.window()->activeFocusItem();
        QVERIFY(isInside(focus, layer));
        QCOMPARE(accessibleRole(focus), int(QAccessible::Dialog));
        QCOMPARE(accessibleName(focus), title);

        for (int key : keys)
            QTest::keyClick(fixture.window(), Qt::Key(key));
        QCoreApplication::processEvents();

        const QStringList results = root->property("results").toStringList();
        // The dialog must still be there with the focus somewhere in it, and no result may have
        // been reported. The checks after this branch are for closed dialogs only.
        if (result == QLatin1String("open")) {
            QVERIFY(results.isEmpty());
            QCOMPARE(callFunction(root, "count").toInt(), 1);
            QVERIFY(isInside(fixture.window()->activeFocusItem(), layer));
            return;
        }
        // Comparing the whole list also catches a callback that ran twice.
        QCOMPARE(results, QStringList{result});
        // The host must stop counting the dialog as soon as it is closed, before its fade-out has
        // been waited for.
        QCOMPARE(callFunction(root, "count").toInt(), 0);
        // The focus is back on the button that had it, with its ring, also
        // after the dialog's fade-out ends.
        QCOMPARE(fixture.window()->activeFocusItem(), opener);
        fixture.settle();
        QCOMPARE(fixture.window()->activeFocusItem(), opener);
        QVERIFY(opener->property("visualFocus").toBool());
    }

    // Tab and Shift+Tab go round inside a modal dialog, never to the page
    // behind it.
    void dialogKeepsTabInside_data()
    {
        // Both directions are tested, since going round forwards at the last control and backwards
        // at the first are separate cases.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("key");
        QTest::newRow("prompt, Tab") << "prompt" << int(Qt::Key_Tab);
        QTest::newRow("prompt, Shift+Tab") << "prompt" << int(Qt::Key_Backtab);
        QTest::newRow("card, Tab") << "card" << int(Qt::Key_Tab);
        QTest::newRow("card, Shift+Tab") << "card" << int(Qt::Key_Backtab);
    }

    void dialogKeepsTabInside()
    {
        QFETCH(QString, dialog);
        QFETCH(int, key);
        QmlFixture fixture;
        // The two buttons behind the dialog are where Tab would land if it got out. The dialogs
        // report no result here, so the callback is null, and open() returns 0 just to give
        // callFunction a value.
        QQuickItem *root = fixture.load(QStringLiteral(R"(
Item {
    NorvaButton { objectName: "opener"; x: 20; y: 60; label: "Open" }
    NorvaButton { objectName: "other"; x: 20; y: 120; label: "Other" }
    DialogHost { id: host; anchors.fill: parent }
    Component { id: prompt; SettingsChangedPrompt {} }
    Component {
        id: card
        DialogCard { title: "DNS server"; NorvaButton { label: "Save" } }
    }
    function open(which, unused) { NorvaDialogs.showAppDialog(which === "prompt" ? prompt : card, {}, true, null); return 0 }
    function dialogItem(a, b) { return host.topLayer ? host.topLayer.contentItem : null }
})"));
        QVERIFY(root);
        fixture.find(QStringLiteral("opener"))->forceActiveFocus(Qt::TabFocusReason);
        callFunction(root, "open", dialog);
        fixture.settle();
        auto *layer = qvariant_cast<QQuickItem *>(callFunction(root, "dialogItem"));
        QVERIFY(layer);
        QSet<QQuickItem *> visited;
        // Eight presses are more than two full rounds of the prompt's three controls and four
        // rounds of the card's two, so the wrap from one end to the other happens several times.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(fixture.window(), Qt::Key(key));
            QQuickItem *now = fixture.window()->activeFocusItem();
            // A window without any focus item fails here too, reported as "nothing".
            QVERIFY2(isInside(now, layer), qPrintable(now ? now->objectName() : QStringLiteral("nothing")));
            visited.insert(now);
        }
        // Every control of the dialog was reached: the close control and
        // the buttons of the prompt, the close control and the body's
        // button of the card.
        QCOMPARE(visited.size(), dialog == QLatin1String("prompt") ? 3 : 2);
    }

    // A dialog opened from a dialog gives the focus back to the first one.
    void stackedDialogsReturnFocusInOrder()
    {
        QmlFixture fixture;
        // The first dialog is opened as dismissible and the second is not, so Escape can close the
        // card later, while the prompt has to be answered.
        QQuickItem *root = fixture.load(QStringLiteral(R"(
Item {
    NorvaButton { objectName: "opener"; x: 20; y: 60; label: "Open" }
    DialogHost { id: host; anchors.fill: parent }
    Component {
        id: card
        DialogCard { title: "First"; NorvaButton { objectName: "inner"; label: "More" } }
    }
    Component { id: prompt; SettingsChangedPrompt {} }
    function openFirst(a, b) { NorvaDialogs.showAppDialog(card, {}, true, null); return 0 }
    function openSecond(a, b) { NorvaDialogs.showAppDialog(prompt, {}, false, null); return 0 }
    function count(a, b) { return host.count }
})"));
        QVERIFY(root);
        QQuickItem *opener = fixture.find(QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::TabFocusReason);
        callFunction(root, "openFirst");
        fixture.settle();
        QQuickItem *inner = fixture.find(QStringLiteral("inner"));
        QVERIFY(inner);
        // The focus is moved to the card's own button, so that its return can be told from a
        // dialog that merely takes the focus afresh, as it does on opening.
        inner->forceActiveFocus(Qt::TabFocusReason);
        callFunction(root, "openSecond");
        fixture.settle();
        QVERIFY(!inner->hasActiveFocus());
        // Tab goes from the prompt itself to its primary button.
        QTest::keyClick(fixture.window(), Qt::Key_Tab);
        QTest::keyClick(fixture.window(), Qt::Key_Space); // "Restart now"
        // Only the upper dialog has closed; the card is still open below it.
        QCOMPARE(callFunction(root, "count").toInt(), 1);
        fixture.settle();
        QCOMPARE(fixture.window()->activeFocusItem(), inner);
        // The card gets this Escape, which also shows that keys reach it again after the prompt
        // has gone.
        QTest::keyClick(fixture.window(), Qt::Key_Escape);
        QCOMPARE(callFunction(root, "count").toInt(), 0);
        fixture.settle();
        QCOMPARE(fixture.window()->activeFocusItem(), opener);
    }

    // The caption strip stays usable above an open dialog: its buttons
    // work, and the dialog stays as it was.
    void captionStripAboveDialogs()
    {
        QmlFixture fixture;
        // The dialog host sits inside the caption bar's content, and the prompt is not
        // dismissible, so a click that reached the dialog layer instead of the strip would not be
        // hidden by the dialog closing.
        QQuickItem *bar = fixture.load(QStringLiteral(R"(
DesktopCaptionBar {
    id: bar
    DialogHost { id: host; anchors.fill: parent }
    Component { id: prompt; SettingsChangedPrompt {} }
    function open(a, b) { NorvaDialogs.showAppDialog(prompt, {}, false, null); return host.count }
    function count(a, b) { return host.count }
})"));
        QVERIFY(bar);
        QCOMPARE(callFunction(bar, "open").toInt(), 1);
        fixture.settle();
        // The signals are named as text because they are declared in QML and have no C++ member to
        // point to.
        QSignalSpy closes(bar, SIGNAL(closeRequested()));
        QSignalSpy minimises(bar, SIGNAL(minimizeRequested()));
        QSignalSpy drags(bar, SIGNAL(dragRequested()));
        // The clicks go to window positions and not to the items, so a dialog layer lying over the
        // strip would catch them and the counts would stay at 0.
        QTest::mouseClick(fixture.window(), Qt::LeftButton, {},
                          keyboardCentreOf(fixture.find(QStringLiteral("desktop-chrome-close"))));
        QTest::mouseClick(fixture.window(), Qt::LeftButton, {},
                          keyboardCentreOf(fixture.find(QStringLiteral("desktop-chrome-minimize"))));
        QCOMPARE(closes.count(), 1);
        QCOMPARE(minimises.count(), 1);
        // A point in the strip away from the buttons clicked above, so that the press starts a
        // drag.
        const QPoint start(120, 14);
        QTest::mousePress(fixture.window(), Qt::LeftButton, {}, start);
        // Six moves of (10, 5), each after a delay of 10 ms, take the pointer from (120, 14) to
        // (180, 44). One request is expected for the whole gesture, not one for each move.
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(fixture.window(), start + QPoint(10 * step, 5 * step), 10);
        QTest::mouseRelease(fixture.window(), Qt::LeftButton, {}, start + QPoint(60, 30));
        QCOMPARE(drags.count(), 1);
        // Neither the clicks nor the drag may have closed the prompt or opened another one.
        QCOMPARE(callFunction(bar, "count").toInt(), 1);
    }

    // A toast is an alert for screen readers, above an open dialog, and it
    // does not take the focus.
    void toastIsAnAlert()
    {
        QmlFixture fixture;
        // Only a toast host and one button: the button holds the focus, so a toast that took it
        // would be noticed.
        QQuickItem *root = fixture.load(QStringLiteral(R"(
Item {
    NorvaButton { objectName: "opener"; x: 20; y: 60; label: "Open" }
    ToastHost { anchors.fill: parent }
    function show(a, b) { NorvaDialogs.showErrorToast(a); return 0 }
})"));
        QVERIFY(root);
        QQuickItem *opener = fixture.find(QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::TabFocusReason);
        callFunction(root, "show", QStringLiteral("The server could not be reached."));
        // Looked up directly after the call without settling, so the toast has to exist and be
        // visible as soon as show() returns.
        QQuickItem *toast = fixture.find(sel::kit::toast);
        QVERIFY(toast && toast->isVisible());
        // The alert role and the message as the name are what lets a screen reader speak the text
        // although the focus stays where it was.
        QCOMPARE(accessibleRole(toast), int(QAccessible::AlertMessage));
        QCOMPARE(accessibleName(toast), QStringLiteral("The server could not be reached."));
        QCOMPARE(fixture.window()->activeFocusItem(), opener);
    }

    // A label and its value reach screen readers joined as the language
    // joins them (a space before the French colon, the full-width Chinese
    // colon), as the texts on screen do.
    void labelAndValueNamesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("control");
        // The objectName of the inner item that carries the joined name, not of the whole control.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        const char *copyable = R"(CopyableValue { width: 360; label: "Key"; value: "key-0042" })";
        const char
            *routing = R"(SplitRoutingCard { width: 398; splitEnabled: true; modeLabel: "Mode"; modeValue: "All" })";
        QTest::newRow("copyable value fr") << "fr_FR" << copyable << "copyBox" << QStringLiteral("Key\u00a0: key-0042");
        QTest::newRow("copyable value zh") << "zh_CN" << copyable << "copyBox" << QStringLiteral("Key\uff1akey-0042");
        QTest::newRow("copyable value en") << "en_US" << copyable << "copyBox" << QStringLiteral("Key: key-0042");
        QTest::newRow("routing mode fr") << "fr_FR" << routing << "splitModeRow" << QStringLiteral("Mode\u00a0: All");
        QTest::newRow("routing mode zh") << "zh_CN" << routing << "splitModeRow" << QStringLiteral("Mode\uff1aAll");
    }
    void labelAndValueNamesFollowTheLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, control);
        QFETCH(QString, target);
        QFETCH(QString, name);
        // The locale is given to the fixture before anything is loaded, so the control's texts are
        // built in that language from the start.
        QmlFixture fixture(locale);
        // Loaded by itself and not through kPage, as no Tab order is involved here.
        QVERIFY(fixture.load(control));
        QQuickItem *item = fixture.find(target);
        QVERIFY(item);
        QCOMPARE(accessibleName(item), name);
    }
};

NORVA_TEST_MAIN(KitKeyboard)
#include "tst_kit_keyboard.moc"
