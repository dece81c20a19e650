// Journey by keyboard alone: on the first sign-in page the access-key field
// takes typed text at once (no click, no Tab first); Escape leaves the app
// picker without adding anything.

#include "e2e/e2e_app.h"
#include "split_tunnel/app_list.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;

namespace {

// The mark of the keyboard focus on `item`, in window coordinates: its focus
// ring when it has one (`ring`), else the border of the control that shows
// the focus itself (rows).
struct FocusMark {
    QQuickItem *control = nullptr;
    QRectF rect;
    bool ring = false;
};

FocusMark focusMarkOf(QQuickItem *item)
{
    FocusMark mark{item, {}, false};
    // Empty: the focus shows some other way (a colour).
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (at->property("visualFocus").toBool()) {
            mark.control = at;
            break;
        }
    }
    const auto children = mark.control->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() == QLatin1String("focusRing") && child->isVisible()) {
            mark.rect = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
            mark.ring = true;
            return mark;
        }
    }
    // A row's border: its background, drawn with a border while focused.
    if (auto *background = mark.control->property("background").value<QQuickItem *>()) {
        const auto *border = background->property("border").value<QObject *>();
        if (border && border->property("width").toReal() > 0)
            mark.rect = background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
    }
    return mark;
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// What is wrong with the focus mark of `item`: it touches or crosses the
// window's edge, is cut by a clipping parent, or (a border on the control's
// own edge) touches the control's text.
QString markFault(QQuickItem *item, const QSize &window)
{
    const FocusMark mark = focusMarkOf(item);
    if (mark.rect.isEmpty())
        return QString();
    if (!QRectF(QPointF(0, 0), QSizeF(window)).adjusted(1, 1, -1, -1).contains(mark.rect))
        return QStringLiteral("at the window's edge");
    for (QQuickItem *at = mark.control->parentItem(); at; at = at->parentItem()) {
        if (at->clip() && !sceneRect(at).contains(mark.rect))
            return QStringLiteral("cut by %1").arg(at->objectName());
    }
    if (!mark.ring) {
        // What the control draws inside its border: its texts, icons and
        // boxes (the leaves of its content, not the border's own parts).
        const auto *background = mark.control->property("background").value<QQuickItem *>();
        for (QQuickItem *child : E2eApp::itemsUnder(mark.control)) {
            if (!child->isVisible() || !child->childItems().isEmpty() || child->width() <= 0 || child->height() <= 0
                || child->opacity() <= 0.0)
                continue;
            bool ofBorder = false;
            for (QQuickItem *at = child; at && at != mark.control; at = at->parentItem())
                ofBorder = ofBorder || at == background;
            if (ofBorder)
                continue;
            const QRectF drawn = sceneRect(child);
            if (drawn.left() < mark.rect.left() + 2 || drawn.right() > mark.rect.right() - 2) {
                const QString text = child->property("text").toString();
                return QStringLiteral("touches %1")
                    .arg(text.isEmpty()
                             ? QString::fromLatin1(child->metaObject()->className()) + u' ' + child->objectName()
                             : u'"' + text + u'"');
            }
        }
    }
    return QString();
}

// The popup (a sheet) that holds `item`, or nullptr on a page.
QQuickItem *sheetOf(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem())
        if (at->inherits("QQuickPopupItem"))
            return at;
    return nullptr;
}

// The part of `item` that is drawn: its rectangle cut by the lists and
// cards that clip it.
QRectF drawnRect(QQuickItem *item)
{
    QRectF rect = sceneRect(item);
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem())
        if (at->clip())
            rect = rect.intersected(sceneRect(at));
    return rect;
}

// What is wrong with the focus mark of `item` beside the other controls
// that take the keyboard on the same page or sheet: it touches or crosses
// one of them; drawn over a control (the chevron over a location's header),
// it sits on that control's edge; around a control (a row around its
// button), it touches it.
QString neighbourFault(QQuickItem *item, QQuickWindow *window)
{
    const FocusMark mark = focusMarkOf(item);
    if (mark.rect.isEmpty())
        return QString();
    // The mark's stroke: the ring's width, else the border's.
    qreal stroke = 1;
    for (QQuickItem *child : mark.control->childItems())
        if (child->objectName() == QLatin1String("focusRing") && child->isVisible())
            stroke = child->property("border").value<QObject *>()->property("width").toReal();
    QQuickItem *sheet = sheetOf(mark.control);
    for (QQuickItem *other : E2eApp::itemsUnder(window->contentItem())) {
        if (other == mark.control || !other->isVisible() || !other->activeFocusOnTab() || other->opacity() <= 0.0
            || other->isAncestorOf(mark.control) || mark.control->isAncestorOf(other) || sheetOf(other) != sheet)
            continue;
        const QRectF drawn = drawnRect(other);
        if (drawn.isEmpty())
            continue;
        const QString name = other->objectName().isEmpty() ? QString::fromLatin1(other->metaObject()->className())
                                                           : other->objectName();
        if (drawn.contains(mark.rect)) {
            if (!drawn.adjusted(1, 1, -1, -1).contains(mark.rect))
                return QStringLiteral("on the edge of %1").arg(name);
        } else if (mark.rect.contains(drawn)) {
            if (!mark.rect.adjusted(stroke + 1, stroke + 1, -stroke - 1, -stroke - 1).contains(drawn))
                return QStringLiteral("touches %1").arg(name);
        } else if (mark.rect.adjusted(-1, -1, 1, 1).intersects(drawn)) {
            return QStringLiteral("touches %1").arg(name);
        }
    }
    return QString();
}

// Tabs through the controls of what is shown (until the focus comes back
// round) and lists each whose focus mark is at fault, as
// "where: objectName: fault [x, y, w, h]".
QStringList faultyMarks(E2eApp &app, const QString &where)
{
    QStringList out;
    QList<QQuickItem *> seen;
    for (int i = 0; i < 80; ++i) {
        app.key(Qt::Key_Tab);
        QQuickItem *focus = app.window()->activeFocusItem();
        if (!focus || seen.contains(focus))
            break;
        seen.append(focus);
        QString fault = markFault(focus, app.window()->size());
        if (fault.isEmpty())
            fault = neighbourFault(focus, app.window());
        if (!fault.isEmpty()) {
            const QRectF rect = focusMarkOf(focus).rect;
            out.append(QStringLiteral("%1: %2: %3 [%4, %5, %6, %7]")
                           .arg(where, focus->objectName(), fault)
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(rect.width())
                           .arg(rect.height()));
        }
    }
    return out;
}

} // namespace

class TestE2eKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void signInFieldTakesTypingAtOnce()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
        QVERIFY(app.waitStill(sel::signIn::accessKeyField));
        QVERIFY(QTest::qWaitForWindowActive(app.window()));
        QQuickItem *input = E2eApp::itemUnder(app.find(sel::signIn::accessKeyField), sel::kit::fieldInput);
        QVERIFY(input);
        QTRY_VERIFY2(input->hasActiveFocus(),
                     qPrintable(QStringLiteral("the keys go to %1")
                                    .arg(app.window()->activeFocusItem() ? app.window()->activeFocusItem()->objectName()
                                                                         : QStringLiteral("nothing"))));

        const QString key = QString::fromLatin1(DemoStack::kDemoAccessKey);
        app.type(key);
        QTRY_COMPARE(app.find(sel::signIn::accessKeyField)->property("text").toString(), key);
        app.key(Qt::Key_Return);
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
    }

    // Escape leaves the picker as its back arrow does, from the search field
    // or from a row, and nothing ticked is added.
    void escapeLeavesTheAppPicker_data()
    {
        QTest::addColumn<bool>("fromRow");
        QTest::newRow("from the search field") << false;
        QTest::newRow("from a ticked row") << true;
    }
    void escapeLeavesTheAppPicker()
    {
        QFETCH(bool, fromRow);
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::splitTunnelOn(
                              {SplitApp{QStringLiteral("Discord"), QStringLiteral("discord.exe"), std::nullopt}}));
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.openAppPicker());
        QVERIFY(app.waitStill(QStringLiteral("pickerApp_discord.exe")));
        QVERIFY(app.click(fromRow ? QStringLiteral("pickerApp_discord.exe") : sel::splitTunnel::appPickerSearch));

        app.key(Qt::Key_Escape);
        QVERIFY(app.waitForLocation(QStringLiteral("/split-tunnel")));
        QVERIFY(app.waitStill(sel::splitTunnel::addAppsButton));
        QVERIFY(!app.find(QStringLiteral("splitApp_discord.exe")));
    }

    // The app picker opens with its search field focused: typing at once
    // searches.
    void appPickerSearchTakesTypingAtOnce()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::splitTunnelOn(
                              {SplitApp{QStringLiteral("Discord"), QStringLiteral("discord.exe"), std::nullopt},
                               SplitApp{QStringLiteral("Telegram"), QStringLiteral("telegram.exe"), std::nullopt}}));
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.openAppPicker());
        QVERIFY(app.waitStill(QStringLiteral("pickerApp_telegram.exe")));
        QQuickItem *searchInput = E2eApp::itemUnder(app.find(sel::splitTunnel::appPickerSearch),
                                                    QStringLiteral("searchInput"));
        QVERIFY(searchInput);
        QVERIFY(QTest::qWaitForWindowActive(app.window()));
        QTRY_VERIFY2_WITH_TIMEOUT(
            searchInput->hasActiveFocus(),
            qPrintable(QStringLiteral("the keys go to %1")
                           .arg(app.window()->activeFocusItem() ? app.window()->activeFocusItem()->objectName()
                                                                : QStringLiteral("nothing"))),
            kPatienceMs);

        app.type(QStringLiteral("tele"));
        QVERIFY(app.waitHidden(QStringLiteral("pickerApp_discord.exe")));
        QVERIFY(app.find(QStringLiteral("pickerApp_telegram.exe")));
    }

    // On every page and sheet reached by Tab, each control's focus mark
    // shows whole: inside the window and clear of its edge, not cut by a
    // list, clear of the control's text, and clear of the controls beside
    // it (the next segment, the header a button sits on).
    void focusMarksShowWhole()
    {
        DemoStack::Options stackOptions;
        stackOptions.gatewayListeners = true;
        DemoStack stack(stackOptions);
        stack.start();
        E2eApp::Options options = E2eApp::signedIn();
        options.settings["split_tunnel"] = R"({"enabled":true,"mode":"bypassVpn","domains":["example.org"],)"
                                           R"("apps":[{"name":"Telegram","packageId":"telegram.exe"}],"ruleSets":[]})";
        options.extra.push_back(installedAppsProvider.overrideWithValue(
            QList<SplitApp>{SplitApp{QStringLiteral("Discord"), QStringLiteral("discord.exe"), std::nullopt}}));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QStringList faults = faultyMarks(app, QStringLiteral("home"));

        QVERIFY(app.click(QStringLiteral("navItem1")));
        QVERIFY(app.waitStill(QStringLiteral("locationGroup33")));
        QQuickItem *unitedStates = app.find(QStringLiteral("locationGroup33"));
        QVERIFY(app.click(E2eApp::itemUnder(unitedStates, sel::locations::locationGroupToggle)));
        QVERIFY(app.waitStill(QStringLiteral("gatewayRow0")));
        faults += faultyMarks(app, QStringLiteral("locations"));

        QVERIFY(app.click(QStringLiteral("navItem2")));
        QVERIFY(app.waitStill(sel::splitTunnel::addDomainButton));
        faults += faultyMarks(app, QStringLiteral("routing"));
        QVERIFY(app.click(QStringLiteral("segment1")));
        QVERIFY(app.waitStill(QStringLiteral("splitApp_telegram.exe")));
        faults += faultyMarks(app, QStringLiteral("routing apps"));
        QVERIFY(app.click(sel::splitTunnel::addAppsButton));
        QVERIFY(app.waitStill(QStringLiteral("pickerApp_discord.exe")));
        faults += faultyMarks(app, QStringLiteral("app picker"));
        app.key(Qt::Key_Escape);
        QVERIFY(app.waitStill(sel::splitTunnel::addAppsButton));

        QVERIFY(app.click(QStringLiteral("navItem3")));
        QVERIFY(app.waitStill(sel::settings::languageRow));
        faults += faultyMarks(app, QStringLiteral("settings"));
        QVERIFY(app.click(sel::settings::languageRow));
        QVERIFY(app.waitStill(sel::settings::optionList));
        faults += faultyMarks(app, QStringLiteral("language sheet"));

        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

NORVA_TEST_MAIN(TestE2eKeyboard)
#include "tst_e2e_keyboard.moc"
