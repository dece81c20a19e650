// The TV layout's kit, driven by key events alone in a headless window:
// which keys activate a FocusPressable, how the arrows move the focus
// through a choice list and a column of rows, the results of MessagePanel's
// buttons, and Back and Escape closing side panels and modal dialogs.

#include "kit/tv/tv_globe_item.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QTest>

using namespace std::chrono_literals;
using norva::test::QmlFixture;
using norva::test::spin;

namespace {

// A page with dialog and toast hosts; `results` collects what dialogs close
// with ("undefined" for none), `hits` counts presses and `passed` the keys
// that no control took.
const char *kTvKitPage = R"(
FocusScope {
    id: page
    property int hits: 0
    property int passed: 0
    property var results: []
    function record(result) { results = results.concat([result === undefined ? "undefined" : String(result)]) }
    focus: true
    Keys.onPressed: (event) => { page.passed++ }
    Column {
        x: 40
        y: 40
        width: 400
        spacing: 8
        %1
    }
    DialogHost { anchors.fill: parent }
    ToastHost { anchors.fill: parent }
    %2
})";

// Builds the QML for one test from the template above. The two-argument arg() fills %1 and %2 in
// one pass, so marks inside the inserted snippets are not expanded again. A caller's snippet that
// has its own %1 must therefore be filled with its own arg() before it is passed in. The column
// snippet is laid out inside the Column; the extra one becomes a direct child of the page, which
// suits Components and functions, and is empty by default.
QString page(const QString &column, const QString &extra = {})
{
    return QString::fromLatin1(kTvKitPage).arg(column, extra);
}

// Creates a fresh fixture with a window of fixed size. The position checks below rely on these
// numbers: the right edge at 1920 and the centre at 960, 540. The caller owns the fixture, so it
// is destroyed even when a failed check returns early from a test.
std::unique_ptr<QmlFixture> tvFixture()
{
    auto fixture = std::make_unique<QmlFixture>();
    fixture->window()->resize(1920, 1080);
    return fixture;
}

// Identifies the focused item by objectName. An empty string means either that nothing has the
// active focus or that the focused item has no objectName; the page itself has none, so focus
// resting on it also reads as empty.
QString focusedName(QmlFixture &fixture)
{
    QQuickItem *item = fixture.window()->activeFocusItem();
    return item ? item->objectName() : QString();
}

// Reads the page's `results` as strings. The page's record() has already turned each value into
// text, so a boolean true arrives as "true" and a missing result as "undefined", in the order they
// were recorded.
QStringList results(QQuickItem *root)
{
    return root->property("results").toStringList();
}

int dialogCount(QmlFixture &fixture)
{
    return fixture.dialogs();
}

void settle(QmlFixture &fixture)
{
    fixture.settle();
}

// Sends a press and a release for each character up to the terminating zero. The keys go to the
// window, so whichever item has the focus at that moment receives them.
void typeText(QWindow *window, const char *text)
{
    for (const char *c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

// Returns the accessible role as an int so that a missing interface can be told apart: -1 matches
// no QAccessible role, and a comparison with an expected role then fails instead of dereferencing
// null.
int roleOf(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? int(iface->role()) : -1;
}

// Gives the name announced for an item, or an empty string when it has no accessible interface.
// Comparing with a non-empty expected name therefore also proves that the interface exists.
QString nameOf(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

} // namespace

// Each test builds its own fixture, so focus, counters and results do not carry over from one test
// or data row to the next. Qt Test pairs a slot with the slot of the same name plus "_data" and
// runs it once per row, so the two must be renamed together, and the column names must match the
// QFETCH names and types.
class TvKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives one key and where it must end up. Exactly one of `hits` and `passed` is 1 in
    // each row: the control either takes the key and fires, or leaves it alone and the page counts
    // it.
    void pressableKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("hits");
        QTest::addColumn<int>("passed"); // keys left to the parent

        QTest::newRow("select") << int(Qt::Key_Select) << 0 << true << 1 << 0;
        QTest::newRow("enter") << int(Qt::Key_Return) << 0 << true << 1 << 0;
        // Keypad Enter is a different key code from Return and comes with the keypad modifier, so
        // this row covers a press that carries a modifier.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 1 << 0;
        // Space, which activates many desktop buttons, is expected to do nothing here and to
        // travel on to the page.
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << true << 0 << 1;
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << true << 0 << 1;
        // Escape and Back must pass through a plain control, since anything around it that closes
        // on these keys depends on receiving them.
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << true << 0 << 1;
        QTest::newRow("back") << int(Qt::Key_Back) << 0 << true << 0 << 1;
        // Without an action it cannot hold the focus: Enter reaches the parent.
        QTest::newRow("disabled enter") << int(Qt::Key_Return) << 0 << false << 0 << 1;
        QTest::newRow("disabled select") << int(Qt::Key_Select) << 0 << false << 0 << 1;
    }

    void pressableKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, enabled);
        QFETCH(int, hits);
        QFETCH(int, passed);

        auto fixture = tvFixture();
        // The inner arg() writes the enabled state into the snippet first; page() then places the
        // finished snippet in the column.
        QQuickItem *root = fixture->load(
            page(QStringLiteral(
                     R"(FocusPressable { objectName: "target"; width: 200; height: 40; autofocus: true; enabled: %1;
                               accessibleName: "Target"; onPressed: page.hits++ })")
                     .arg(enabled ? "true" : "false")));
        // A null root ends the test here, before the lines below dereference it.
        QVERIFY(root);
        QQuickItem *target = fixture->find(QStringLiteral("target"));
        QCOMPARE(target->hasActiveFocus(), enabled);
        QCOMPARE(target->property("focused").toBool(), enabled);
        // A disabled control must refuse the focus even when it is forced on it. The focus is then
        // put back on the page explicitly, because the key sent next is delivered to the focused
        // item and `passed` can only count it if it arrives there.
        if (!enabled) {
            target->forceActiveFocus();
            QVERIFY(!target->hasActiveFocus());
            root->forceActiveFocus();
        }
        // A click is a press and a release, but the page's handler counts presses only, so one
        // unclaimed click adds 1 to `passed`, not 2.
        QTest::keyClick(fixture->window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(root->property("hits").toInt(), hits);
        QCOMPARE(root->property("passed").toInt(), passed);
        // Role and name are checked in the disabled rows as well: losing the action must not
        // remove the control from the accessibility tree.
        QCOMPARE(roleOf(target), int(QAccessible::Button));
        QCOMPARE(nameOf(target), QStringLiteral("Target"));
    }

    // A held key repeats; the press counts once.
    void pressableIgnoresAutoRepeat()
    {
        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(page(QStringLiteral(
            R"(FocusPressable { objectName: "target"; width: 200; height: 40; autofocus: true; onPressed: page.hits++ })")));
        QVERIFY(root);
        QTest::keyPress(fixture->window(), Qt::Key_Return);
        // The last argument marks the event as an auto-repeat, which is what separates it from a
        // second real press. Without it two hits would be a legitimate outcome. sendEvent delivers
        // before it returns, so an event on the stack is fine.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(fixture->window(), &repeat);
        QTest::keyRelease(fixture->window(), Qt::Key_Return);
        QCOMPARE(root->property("hits").toInt(), 1);
    }

    // A loading button keeps the focus and ignores presses; its spinner
    // replaces the label.
    void loadingButtonKeepsFocusAndIgnoresPresses()
    {
        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(page(QStringLiteral(
            R"(TvButton { objectName: "target"; label: "Sign in"; autofocus: true; loading: true; onPressed: page.hits++ })")));
        QVERIFY(root);
        QQuickItem *button = fixture->find(QStringLiteral("target"));
        QVERIFY(button->hasActiveFocus());
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        // The count is still 0 although the button had the focus when Return was sent, so it is
        // the loading state that stopped the press and not a missing focus.
        QCOMPARE(root->property("hits").toInt(), 0);
        QVERIFY(fixture->find(QStringLiteral("tvButtonLoader"))->isVisible());
        QVERIFY(!fixture->find(QStringLiteral("tvButtonLabel"))->isVisible());
        // Clearing the property is enough to bring the button back: it is not focused again, and
        // the next key must reach it. The final count of 1 is that second press alone.
        button->setProperty("loading", false);
        QTest::keyClick(fixture->window(), Qt::Key_Select);
        QCOMPARE(root->property("hits").toInt(), 1);
        QCOMPARE(nameOf(button), QStringLiteral("Sign in"));
    }

    // Up and Down walk a column of rows, skipping a row without action and
    // stopping at the ends; Left and Right find nothing there and pass.
    void listRowColumn()
    {
        // Row 1 is disabled and sits between two enabled rows, so moving between row 0 and row 2
        // shows the skip in both directions.
        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(page(QStringLiteral(R"(
            TvListRow { objectName: "row0"; width: 400; title: "DNS"; value: "Cloudflare"; autofocus: true; onPressed: page.record("dns") }
            TvListRow { objectName: "row1"; width: 400; title: "Off"; enabled: false }
            TvListRow { objectName: "row2"; width: 400; title: "Kill switch"; trailing: TvListRow.SwitchControl; switchValue: true; onPressed: page.record("kill") }
            TvListRow { objectName: "row3"; width: 400; title: "example.com"; subtitle: "Domain"; trailing: TvListRow.Delete; onPressed: page.record("delete") }
        )")));
        QVERIFY(root);
        QCOMPARE(focusedName(*fixture), QStringLiteral("row0"));
        // Up on the first row has nowhere to go: the focus stays, and the key goes on to the page,
        // which counts it. The last Down does the same at the other end.
        QTest::keyClick(fixture->window(), Qt::Key_Up);
        QCOMPARE(focusedName(*fixture), QStringLiteral("row0"));
        QTest::keyClick(fixture->window(), Qt::Key_Down);
        QCOMPARE(focusedName(*fixture), QStringLiteral("row2"));
        QTest::keyClick(fixture->window(), Qt::Key_Down);
        QCOMPARE(focusedName(*fixture), QStringLiteral("row3"));
        QTest::keyClick(fixture->window(), Qt::Key_Down);
        QCOMPARE(focusedName(*fixture), QStringLiteral("row3"));
        QCOMPARE(root->property("passed").toInt(), 2); // the Up and Down that went nowhere
        // The walk back up presses each enabled row with a different activation key: Return on row
        // 3, Select on row 2, keypad Enter on row 0. The recorded order is therefore delete, kill,
        // dns, and a wrong step of the focus would show up as a wrong or repeated word.
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        QTest::keyClick(fixture->window(), Qt::Key_Up);
        QTest::keyClick(fixture->window(), Qt::Key_Select);
        QTest::keyClick(fixture->window(), Qt::Key_Up);
        QTest::keyClick(fixture->window(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(results(root), (QStringList{"delete", "kill", "dns"}));

        // What a screen reader hears.
        QQuickItem *dns = fixture->find(QStringLiteral("row0"));
        QCOMPARE(roleOf(dns), int(QAccessible::Button));
        // The spoken name joins the title and the value with a comma, so the current setting is
        // heard without opening the row.
        QCOMPARE(nameOf(dns), QStringLiteral("DNS, Cloudflare"));
        QQuickItem *kill = fixture->find(QStringLiteral("row2"));
        // A row with a switch reports itself as a check box instead of a button, and its checked
        // state has to follow switchValue, which is true for this row.
        QCOMPARE(roleOf(kill), int(QAccessible::CheckBox));
        QVERIFY(QAccessible::queryAccessibleInterface(kill)->state().checked);
    }

    // A choice list in a side panel: the current option takes the focus
    // (the first one when the current value is not offered), the arrows
    // walk the rows, and a press closes the panel with the row's option.
    void choiceList_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("firstFocus");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("result");

        QTest::newRow("current value") << "c"
                                       << "tvChoice2" << QList<int>{Qt::Key_Up, Qt::Key_Return} << "b";
        QTest::newRow("not among the options")
            << "x"
            << "tvChoice0" << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Select} << "c";
        // Besides Down at the end, this row sends Right, which has no target in a single column.
        // Neither may move the focus or wrap it round, so the result is the starting option; the
        // next row does the same with Up and Left.
        QTest::newRow("stops at the last row")
            << "d"
            << "tvChoice3" << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Return} << "d";
        QTest::newRow("stops at the first row")
            << "a"
            << "tvChoice0" << QList<int>{Qt::Key_Up, Qt::Key_Left, Qt::Key_Return} << "a";
    }

    void choiceList()
    {
        QFETCH(QString, selected);
        QFETCH(QString, firstFocus);
        QFETCH(QList<int>, keys);
        QFETCH(QString, result);

        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(
            page(QStringLiteral(R"(FocusPressable { objectName: "opener"; width: 200; height: 40; autofocus: true;
                onPressed: NorvaDialogs.showSidePanel(choice, { title: "DNS server", options: ["a", "b", "c", "d"],
                    selected: "%1", secondaryOf: function (o) { return o === "a" ? "Automatic" : "" } },
                    (r) => page.record(r)) })")
                     .arg(selected),
                 QStringLiteral("Component { id: choice; TvChoiceList {} }")));
        QVERIFY(root);
        // Return presses the opener, whose handler shows the panel. The focus and the dialog count
        // are read only after settling, both here and after closing.
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        settle(*fixture);
        QCOMPARE(dialogCount(*fixture), 1);
        QCOMPARE(focusedName(*fixture), firstFocus);
        QQuickItem *current = fixture->find(firstFocus);
        QCOMPARE(roleOf(current), int(QAccessible::RadioButton));
        // The panel sits at the right edge.
        const QPointF corner = current->mapToScene(QPointF(current->width(), 0));
        // The top right corner of the focused row, in window coordinates, must lie beyond x =
        // 1880, that is less than 40 pixels from the right edge. The measured value is printed on
        // failure.
        QVERIFY2(corner.x() > 1920 - 40, qPrintable(QString::number(corner.x())));
        for (int key : keys)
            QTest::keyClick(fixture->window(), Qt::Key(key));
        settle(*fixture);
        // Comparing with a list of one entry also proves that the callback ran exactly once.
        QCOMPARE(results(root), QStringList{result});
        QCOMPARE(dialogCount(*fixture), 0);
        // The focus comes back to what opened the panel.
        QCOMPARE(focusedName(*fixture), QStringLiteral("opener"));
    }

    // MessagePanel: the autofocused button, Left and Right between the two,
    // and each button's action deciding the result.
    void messagePanel_data()
    {
        QTest::addColumn<bool>("primaryAutofocus");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("firstFocus");
        QTest::addColumn<QString>("result");

        QTest::newRow("primary first, pressed") << true << QList<int>{Qt::Key_Return} << "messagePanelPrimary"
                                                << "true";
        QTest::newRow("primary first, secondary pressed")
            << true << QList<int>{Qt::Key_Left, Qt::Key_Select} << "messagePanelPrimary"
            << "false";
        QTest::newRow("secondary first, pressed") << false << QList<int>{Qt::Key_Return} << "messagePanelSecondary"
                                                  << "false";
        // The second Right has no button left to move to. It must leave the focus on the primary
        // button, so that Return still gives "true" instead of wrapping round to "false".
        QTest::newRow("secondary first, primary pressed")
            << false << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Return} << "messagePanelSecondary"
            << "true";
        // Back runs neither action, so the callback gets no value and the page records
        // "undefined". Callers can thus tell a dismissal from the explicit false of the secondary
        // button.
        QTest::newRow("back") << true << QList<int>{Qt::Key_Back} << "messagePanelPrimary"
                              << "undefined";
    }

    void messagePanel()
    {
        QFETCH(bool, primaryAutofocus);
        QFETCH(QList<int>, keys);
        QFETCH(QString, firstFocus);
        QFETCH(QString, result);

        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(
            page(QStringLiteral(R"(FocusPressable { objectName: "opener"; width: 200; height: 40; autofocus: true;
                onPressed: NorvaDialogs.showModalDialog(panel, { iconAsset: "assets/icons/logout.svg",
                    title: "Log out of your account?", secondaryLabel: "Log out", secondaryAction: NorvaDialogs.popWithFalse,
                    primaryLabel: "Cancel", primaryAction: NorvaDialogs.popWithTrue, primaryAutofocus: %1 },
                    true, (r) => page.record(r)) })")
                     .arg(primaryAutofocus ? "true" : "false"),
                 QStringLiteral("Component { id: panel; MessagePanel {} }")));
        QVERIFY(root);
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        settle(*fixture);
        QCOMPARE(focusedName(*fixture), firstFocus);
        QQuickItem *panel = fixture->find(QStringLiteral("messagePanel"));
        QVERIFY(panel);
        // Centred in the window.
        const QPointF centre = panel->mapToScene(QPointF(panel->width() / 2, panel->height() / 2));
        // Less than one pixel of deviation is accepted on each axis, since a panel with an odd
        // width or height cannot be centred on a whole pixel.
        QVERIFY(qAbs(centre.x() - 960) < 1 && qAbs(centre.y() - 540) < 1);
        QCOMPARE(nameOf(fixture->find(sel::kit::messagePanelPrimary)), QStringLiteral("Cancel"));
        for (int key : keys)
            QTest::keyClick(fixture->window(), Qt::Key(key));
        settle(*fixture);
        QCOMPARE(results(root), QStringList{result});
        QCOMPARE(dialogCount(*fixture), 0);
    }

    // A button shows only with both its label and its action.
    void messagePanelHidesButtonsWithoutAction()
    {
        // The panel is placed straight into the page's column, without a dialog host, since only
        // its layout matters. Both labels are set but only the primary has an action, so the
        // secondary button must be hidden; no icon is given, so the icon must be hidden too.
        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(page(QStringLiteral(
            R"(MessagePanel { title: "Ping unavailable"; message: "Disconnect first"; primaryLabel: "Got it";
                              secondaryLabel: "Later"; primaryAction: function () { page.hits++ } })")));
        QVERIFY(root);
        QVERIFY(fixture->find(sel::kit::messagePanelPrimary)->isVisible());
        QVERIFY(!fixture->find(sel::kit::messagePanelSecondary)->isVisible());
        QVERIFY(!fixture->find(QStringLiteral("messagePanelIcon"))->isVisible());
        QCOMPARE(focusedName(*fixture), QString()); // primaryAutofocus is false and there is no secondary
    }

    // Back and Escape close side panels and dismissible dialogs with no
    // result; a dialog that is not dismissible stays (and the key goes no
    // further).
    void closeOnBack_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");

        const QString side = QStringLiteral("NorvaDialogs.showSidePanel(panel, {}, (r) => page.record(r))");
        const QString modal = QStringLiteral("NorvaDialogs.showModalDialog(panel, {}, true, (r) => page.record(r))");
        const QString fixed = QStringLiteral("NorvaDialogs.showModalDialog(panel, {}, false, (r) => page.record(r))");
        QTest::newRow("side panel, back") << side << int(Qt::Key_Back) << true;
        QTest::newRow("side panel, escape") << side << int(Qt::Key_Escape) << true;
        QTest::newRow("dialog, back") << modal << int(Qt::Key_Back) << true;
        QTest::newRow("dialog, escape") << modal << int(Qt::Key_Escape) << true;
        QTest::newRow("fixed dialog, back") << fixed << int(Qt::Key_Back) << false;
        QTest::newRow("fixed dialog, escape") << fixed << int(Qt::Key_Escape) << false;
    }

    void closeOnBack()
    {
        QFETCH(QString, open);
        QFETCH(int, key);
        QFETCH(bool, closes);

        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(page(
            QStringLiteral(
                R"(FocusPressable { objectName: "opener"; width: 200; height: 40; autofocus: true; onPressed: %1 })")
                .arg(open),
            QStringLiteral(
                R"(Component { id: panel; MessagePanel { title: "Reading the code..."; primaryLabel: "Enter access key";
                              primaryAction: NorvaDialogs.popRoute; primaryAutofocus: true } })")));
        QVERIFY(root);
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        settle(*fixture);
        QCOMPARE(dialogCount(*fixture), 1);
        // The button must have the focus before the key is sent; otherwise the key would not be
        // tested from inside the dialog.
        QCOMPARE(focusedName(*fixture), sel::kit::messagePanelPrimary);
        QTest::keyClick(fixture->window(), Qt::Key(key));
        settle(*fixture);
        QCOMPARE(dialogCount(*fixture), closes ? 0 : 1);
        // For a fixed dialog the list must still be empty at this point, which shows that the
        // callback has not run while the dialog stays open.
        QCOMPARE(results(root), closes ? QStringList{"undefined"} : QStringList{});
        // The page must see none of the keys, whether or not the dialog closed. A key that leaked
        // through could otherwise trigger a second step back behind the dialog.
        QCOMPARE(root->property("passed").toInt(), 0);
        if (!closes) {
            // Its own button still closes it.
            QTest::keyClick(fixture->window(), Qt::Key_Return);
            settle(*fixture);
            QCOMPARE(dialogCount(*fixture), 0);
            QCOMPARE(results(root), QStringList{"undefined"});
        }
    }

    // A dialog opened from another one's result (a side panel's choice
    // followed by a question) gives the focus back, when it closes, to what
    // had it before the first one opened.
    void dialogOpenedFromAResultReturnsTheFocus()
    {
        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(
            page(QStringLiteral(R"(FocusPressable { objectName: "opener"; width: 200; height: 40; autofocus: true;
                onPressed: NorvaDialogs.showSidePanel(choice, { title: "Mode", options: ["a", "b"] }, (picked) => {
                    page.record(picked)
                    NorvaDialogs.showModalDialog(panel, {}, true, (r) => page.record(r)) }) })"),
                 QStringLiteral(R"(Component { id: choice; TvChoiceList {} }
                              Component { id: panel; MessagePanel { title: "Restart the tunnel?"; primaryLabel: "Restart";
                                          primaryAction: NorvaDialogs.popWithTrue; primaryAutofocus: true } })")));
        QVERIFY(root);
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        settle(*fixture);
        // No current option is given, so the first one takes the focus. One Down then moves to
        // index 1, and Return records "b" and opens the question.
        QCOMPARE(focusedName(*fixture), QStringLiteral("tvChoice0"));
        QTest::keyClick(fixture->window(), Qt::Key_Down);
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        settle(*fixture);
        // The count is 1 and not 2: the side panel is already gone while the dialog it led to is
        // open.
        QCOMPARE(dialogCount(*fixture), 1);
        QCOMPARE(focusedName(*fixture), sel::kit::messagePanelPrimary);
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        settle(*fixture);
        QCOMPARE(dialogCount(*fixture), 0);
        QCOMPARE(results(root), (QStringList{"b", "true"}));
        QCOMPARE(focusedName(*fixture), QStringLiteral("opener"));
    }

    // The text field: Enter moves the focus into the input, typing edits,
    // Enter submits, Back returns to the box and Down leaves the field.
    void textField()
    {
        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(page(QStringLiteral(R"(
            TvTextField { objectName: "field"; width: 360; hint: "Access key"
                          onEdited: (text) => page.hits++
                          onSubmitted: (text) => page.record(text) }
            TvButton { objectName: "signIn"; type: TvButton.Secondary; label: "Sign in" }
        )")));
        QVERIFY(root);
        QQuickItem *field = fixture->find(QStringLiteral("field"));
        // The snippet sets no autofocus, yet the field is expected to have the focus right after
        // loading.
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(roleOf(field), int(QAccessible::EditableText));
        QCOMPARE(nameOf(field), QStringLiteral("Access key"));
        typeText(fixture->window(), "ab");
        QCOMPARE(field->property("text").toString(), QString()); // the box does not type
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        QCOMPARE(focusedName(*fixture), sel::kit::tvTextFieldInput);
        typeText(fixture->window(), "key-42");
        QCOMPARE(field->property("text").toString(), QStringLiteral("key-42"));
        // "key-42" has six characters and each one reports an edit, giving 6. The earlier "ab"
        // added nothing here, because the box ignored it.
        QCOMPARE(root->property("hits").toInt(), 6);
        // Submitting leaves the focus in the input, which is why Back is needed afterwards to
        // return to the box.
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        QCOMPARE(results(root), QStringList{"key-42"});
        QTest::keyClick(fixture->window(), Qt::Key_Back);
        QCOMPARE(focusedName(*fixture), QStringLiteral("field"));
        // Goes into the input once more to show that Down leaves from there straight to the
        // button, without stopping at the box. Up from the button lands on the box, not back in
        // the input.
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        QTest::keyClick(fixture->window(), Qt::Key_Down);
        QCOMPARE(focusedName(*fixture), QStringLiteral("signIn"));
        QTest::keyClick(fixture->window(), Qt::Key_Up);
        QCOMPARE(focusedName(*fixture), QStringLiteral("field"));
        QCOMPARE(root->property("passed").toInt(), 2); // the letters typed on the box
    }

    // The sidebar widens while it has the focus; its entries report
    // themselves; Right leaves it for the page.
    void sidebar()
    {
        auto fixture = tvFixture();
        // Uses its own small page instead of the shared template, as no dialogs or toasts are
        // needed and the sidebar has to fill the height of the window's content rather than sit in
        // a column.
        QQuickItem *root = fixture->load(QStringLiteral(R"(
            Item {
                id: page
                property var results: []
                function record(r) { results = results.concat([String(r)]) }
                TvSidebar {
                    id: bar
                    objectName: "bar"
                    height: parent.height
                    selectedIndex: 2
                    title: ""
                    onPageChosen: (i) => page.record("page" + i)
                    onProfileRequested: page.record("profile")
                    onLogoutRequested: page.record("logout")
                }
                FocusPressable { objectName: "content"; x: 400; y: 500; width: 300; height: 60; onPressed: page.record("content") }
            })"));
        QVERIFY(root);
        QQuickItem *bar = fixture->find(QStringLiteral("bar"));
        QVERIFY(!bar->property("expanded").toBool());
        // focusSelected is a QML function and so is called by name. Whether the call worked shows
        // in the next check: with selectedIndex 2 the focus must be on tvSidebarNav2.
        QMetaObject::invokeMethod(bar, "focusSelected");
        QCOMPARE(focusedName(*fixture), QStringLiteral("tvSidebarNav2"));
        QVERIFY(bar->property("expanded").toBool());
        QTest::keyClick(fixture->window(), Qt::Key_Down);
        QCOMPARE(focusedName(*fixture), QStringLiteral("tvSidebarNav3"));
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        QTest::keyClick(fixture->window(), Qt::Key_Down);
        QCOMPARE(focusedName(*fixture), sel::kit::tvSidebarLogout);
        QTest::keyClick(fixture->window(), Qt::Key_Select);
        // Five steps are needed from the logout entry to the profile: nav 3, nav 2, nav 1, nav 0,
        // profile. Adding or removing a navigation entry changes this number.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(fixture->window(), Qt::Key_Up);
        QCOMPARE(focusedName(*fixture), sel::kit::tvSidebarProfile);
        QTest::keyClick(fixture->window(), Qt::Key_Return);
        QCOMPARE(results(root), (QStringList{"page3", "logout", "profile"}));
        // An empty title shows the brand name.
        QCOMPARE(nameOf(fixture->find(sel::kit::tvSidebarProfile)), QStringLiteral("Norva"));
        QCOMPARE(roleOf(fixture->find(QStringLiteral("tvSidebarNav0"))), int(QAccessible::PageTab));
        QTest::keyClick(fixture->window(), Qt::Key_Right);
        QCOMPARE(focusedName(*fixture), QStringLiteral("content"));
        // The collapsed state and the width of 56 are read after settling. On the way back in,
        // `expanded` must already be true directly after the key.
        settle(*fixture);
        QVERIFY(!bar->property("expanded").toBool());
        QCOMPARE(bar->width(), 56.0);
        QTest::keyClick(fixture->window(), Qt::Key_Left);
        QVERIFY(bar->property("expanded").toBool());
    }

    // One TV toast at a time: a newer one replaces the text on screen.
    void tvToast()
    {
        auto fixture = tvFixture();
        // The column stays empty and the toast function goes into the extra part, which makes it a
        // method of the root item that C++ can invoke.
        QQuickItem *root = fixture->load(
            page(QString(), QStringLiteral("function toast(t) { NorvaDialogs.showTvToast(t) }")));
        QVERIFY(root);
        // Untyped parameters of a QML function are seen from C++ as QVariant, so the text has to
        // be passed as one for the call to be matched. The second toast follows without settling,
        // so it arrives while the first is still current.
        QVERIFY(QMetaObject::invokeMethod(root, "toast", Q_ARG(QVariant, QStringLiteral("Logs cleared"))));
        QVERIFY(QMetaObject::invokeMethod(root, "toast", Q_ARG(QVariant, QStringLiteral("Saved"))));
        fixture->settle();
        QQuickItem *toast = fixture->find(sel::kit::tvToast);
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(fixture->find(QStringLiteral("tvToastText"))->property("text").toString(), QStringLiteral("Saved"));
        QCOMPARE(toast->mapToScene(QPointF(0, 0)).y(), 24.0);
    }

    // The box limits its children to maxWidth, at the start or centred.
    void maxWidthBox_data()
    {
        QTest::addColumn<bool>("centred");
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("childWidth");
        QTest::addColumn<qreal>("childX");
        QTest::newRow("start") << false << 1000 << 465.0 << 0.0;
        QTest::newRow("centred") << true << 1000 << 465.0 << 267.5;
        QTest::newRow("narrower than the limit") << true << 300 << 300.0 << 0.0;
    }

    void maxWidthBox()
    {
        QFETCH(bool, centred);
        QFETCH(int, width);
        QFETCH(qreal, childWidth);
        QFETCH(qreal, childX);
        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(
            QStringLiteral(
                R"(Item { TvMaxWidthBox { width: %1; height: 200; maxWidth: 465; centred: %2
                   Rectangle { objectName: "child"; width: parent.width; height: 40 } } })")
                .arg(width)
                .arg(centred ? "true" : "false"));
        QVERIFY(root);
        QQuickItem *child = fixture->find(QStringLiteral("child"));
        QCOMPARE(child->width(), childWidth);
        QCOMPARE(child->mapToScene(QPointF(0, 0)).x(), childX);
    }

    // The globe's tint is the colour matrix on red and green only; its
    // lower part fades out from 55 % to 97 % of the height.
    void globeTintAndFade()
    {
        // One pixel wide and 101 rows high, so that row y lies y hundredths of the way from the
        // first row to the last and the fade's percentages can be used directly as row numbers.
        QImage source(1, 101, QImage::Format_ARGB32);
        source.fill(qRgba(100, 200, 50, 255));
        const QImage plain = norva::TvGlobeItem::processed(source, false);
        const QImage tinted = norva::TvGlobeItem::processed(source, true);
        QCOMPARE(QColor::fromRgba(plain.pixel(0, 0)), QColor(100, 200, 50));
        // The sums are 76.8 and 80.22, which round to 77 and 80; blue stays at 50. Row 0 lies
        // above the fade, so its alpha is still 255 and it can be compared with an opaque colour.
        QCOMPARE(QColor::fromRgba(tinted.pixel(0, 0)), QColor(77, 80, 50)); // 0.745·100 + 2.3, 0.392·200 + 1.82
        QCOMPARE(qAlpha(plain.pixel(0, 55)), 255);
        // Row 76 is halfway through the fade: (97 - 76) / (97 - 55) = 0.5, and half of 255 rounds
        // to 128. Rows 55 and 97 pin the two ends, and row 100 shows that alpha stays at 0 below
        // the fade.
        QCOMPARE(qAlpha(plain.pixel(0, 76)), 128);
        QCOMPARE(qAlpha(plain.pixel(0, 97)), 0);
        QCOMPARE(qAlpha(plain.pixel(0, 100)), 0);

        // In a view: the height follows the width.
        auto fixture = tvFixture();
        QQuickItem *root = fixture->load(page(QStringLiteral(
            R"(TvGlobeImage { objectName: "globe"; width: 392 * 0.75; height: implicitHeight; tinted: true })")));
        QVERIFY(root);
        // At a width of 392 * 0.75 = 294 the implicit height must be 397 * 0.75 = 297.75, which
        // keeps the ratio of 392 to 397.
        QCOMPARE(fixture->find(QStringLiteral("globe"))->height(), 397 * 0.75);
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it; without that the slots could not be found and the link would fail.
NORVA_TEST_MAIN(TvKit)
#include "tst_tv_kit.moc"
