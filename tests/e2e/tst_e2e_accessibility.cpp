// Journeys: what a screen reader is told. After a visit to each tab, the
// accessible tree of the window (walked from its root, as an assistive
// technology does) holds only what is on screen: the pages of the other tabs
// and the controls hidden on the shown page stay out of it. The access-key
// field and the tab lists carry the names the user reads.

#include "core/startup_providers.h"
#include "e2e/e2e_app.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;

namespace {

// One node of the tree that a screen reader is told is showing.
struct Exposed {
    QString role;
    QString name;
    QQuickItem *item = nullptr;
    bool onScreen = false;
};

// Whether `item` is drawn: it and every ancestor visible and not fully
// transparent, and its area at least partly inside the window and inside
// every clipping ancestor.
bool drawn(QQuickItem *item)
{
    if (!item || !item->window())
        return false;
    QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0.0)
            return false;
        if (at != item && at->clip())
            area = area.intersected(at->mapRectToScene(at->clipRect()));
    }
    area = area.intersected(QRectF(QPointF(0, 0), QSizeF(item->window()->size())));
    return area.width() > 0 && area.height() > 0;
}

QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
        return QStringLiteral("button");
    case QAccessible::EditableText:
        return QStringLiteral("text");
    case QAccessible::StaticText:
        return QStringLiteral("label");
    case QAccessible::PageTab:
        return QStringLiteral("tab");
    case QAccessible::PageTabList:
        return QStringLiteral("tab list");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::RadioButton:
        return QStringLiteral("radio button");
    case QAccessible::List:
        return QStringLiteral("list");
    case QAccessible::ListItem:
        return QStringLiteral("list item");
    default:
        return QStringLiteral("role %1").arg(int(role));
    }
}

// Every node of the tree below `node`, whatever state it reports: an
// assistive technology lists a page's children as the page.
void walk(QAccessibleInterface *node, QList<Exposed> &out, int depth = 0)
{
    QVERIFY2(depth < 200, "the accessible tree is deeper than any page");
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child || !child->isValid())
            continue;
        auto *item = qobject_cast<QQuickItem *>(child->object());
        out.append(
            {roleName(child->role()), child->text(QAccessible::Name), item, !child->state().invisible && drawn(item)});
        walk(child, out, depth + 1);
    }
}

QList<Exposed> accessibleNodes(QQuickWindow *window)
{
    QList<Exposed> out;
    if (QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window))
        walk(root, out);
    return out;
}

// The nodes of the tree that are not on screen, as "role 'name' (objectName)".
QStringList exposedButNotShown(QQuickWindow *window)
{
    QStringList out;
    const QList<Exposed> nodes = accessibleNodes(window);
    for (const Exposed &node : nodes) {
        if (!node.onScreen)
            out.append(QStringLiteral("%1 '%2' (%3)")
                           .arg(node.role, node.name, node.item ? node.item->objectName() : QStringLiteral("-")));
    }
    return out;
}

// The node of `item` in the window's tree; none when the tree does not hold it.
QAccessibleInterface *nodeOf(QQuickWindow *window, QQuickItem *item)
{
    const QList<Exposed> nodes = accessibleNodes(window);
    for (const Exposed &node : nodes) {
        if (node.item == item)
            return QAccessible::queryAccessibleInterface(item);
    }
    return nullptr;
}

// The name of the tab list `name` once it is shown; "<...>" when the tree
// holds no tab list for it.
QString tabListName(E2eApp &app, const QString &name)
{
    if (!app.waitStill(name))
        return QStringLiteral("<not shown>");
    QAccessibleInterface *node = nodeOf(app.window(), app.find(name));
    if (!node)
        return QStringLiteral("<not in the tree>");
    if (node->role() != QAccessible::PageTabList)
        return QStringLiteral("<not a tab list>");
    return node->text(QAccessible::Name);
}

// The controls on screen that a screen reader would announce by role alone,
// as "role (objectName)": every node a user can act on needs a name.
QStringList unnamedControls(QQuickWindow *window)
{
    static const QList<QAccessible::Role> acting = {
        QAccessible::Button,   QAccessible::CheckBox, QAccessible::RadioButton,  QAccessible::PageTab,
        QAccessible::ComboBox, QAccessible::Link,     QAccessible::EditableText, QAccessible::Slider,
        QAccessible::SpinBox,  QAccessible::MenuItem,
    };
    QStringList out;
    const QList<Exposed> nodes = accessibleNodes(window);
    for (const Exposed &node : nodes) {
        if (!node.onScreen || !node.item)
            continue;
        QAccessibleInterface *at = QAccessible::queryAccessibleInterface(node.item);
        if (at && acting.contains(at->role()) && node.name.trimmed().isEmpty())
            out.append(QStringLiteral("%1 (%2)").arg(node.role, node.item->objectName()));
    }
    return out;
}

// The name the tree gives the on-screen control `name`; "<...>" when none.
QString shownName(E2eApp &app, const QString &name)
{
    QQuickItem *item = app.find(name);
    if (!item || !app.waitShown(name))
        return QStringLiteral("<not shown>");
    QAccessibleInterface *node = nodeOf(app.window(), item);
    return node ? node->text(QAccessible::Name) : QStringLiteral("<not in the tree>");
}

} // namespace

class TestE2eAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QAccessible::setActive(true);
    }

    void eachTabExposesOnlyWhatIsShown()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));

        struct Visit {
            const char *tab;
            const char *path;
            const char *ready; // shown once the page has loaded
        };
        const Visit visits[] = {
            {"navItem0", "/home", "connectionToggle"},    {"navItem3", "/settings", "settingsScreen"},
            {"navItem2", "/split-tunnel", "splitSwitch"}, {"navItem1", "/locations", "locationsScreen"},
            {"navItem0", "/home", "connectionToggle"},
        };
        for (const Visit &visit : visits) {
            QVERIFY(app.click(QString::fromLatin1(visit.tab)));
            QVERIFY(app.waitForLocation(QString::fromLatin1(visit.path)));
            QVERIFY(app.waitStill(QString::fromLatin1(visit.ready)));
            app.settle();
            const QStringList hidden = exposedButNotShown(app.window());
            QVERIFY2(hidden.isEmpty(), qPrintable(QStringLiteral("%1 exposes what is not shown: %2")
                                                      .arg(QString::fromLatin1(visit.path), hidden.join(u", "))));
        }
    }

    // Home, disconnected and then connected to a location: every control on
    // screen has a name, and the power button and the location say what
    // they do and what is chosen.
    void everyControlOnHomeHasAName_data()
    {
        QTest::addColumn<bool>("tv");
        QTest::newRow("desktop") << false;
        QTest::newRow("TV") << true;
    }

    void everyControlOnHomeHasAName()
    {
        QFETCH(bool, tv);
        DemoStack stack;
        stack.start();
        E2eApp::Options options = E2eApp::signedIn();
        if (tv)
            options.extra.push_back(tvLayoutProvider.overrideWithValue(true));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        const QString toggle = tv ? sel::home::tvConnectionToggle : sel::home::connectionToggle;
        QVERIFY(app.waitStill(toggle));
        if (!tv)
            QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        app.settle();
        QStringList unnamed = unnamedControls(app.window());
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("disconnected: ") + unnamed.join(u", ")));
        QCOMPARE(shownName(app, toggle), QStringLiteral("Connect"));
        if (!tv) {
            // The card reads as it shows: the location, then its gateway.
            const QString shown = app.find(sel::home::locationName)->property("text").toString() + QStringLiteral(", ")
                                  + app.find(sel::home::locationSecondLine)->property("text").toString();
            QCOMPARE(shownName(app, sel::home::selectedLocationCard), shown);
        }

        QVERIFY(app.click(toggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        app.settle();
        unnamed = unnamedControls(app.window());
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("connected: ") + unnamed.join(u", ")));
        QCOMPARE(shownName(app, toggle), QStringLiteral("Disconnect"));
        const QString location = tv ? sel::home::tvHomeLocationTile : sel::home::selectedLocationCard;
        QVERIFY(app.waitShown(location));
        const QString locationName = app.find(location)->property(tv ? "name" : "locationName").toString();
        QVERIFY(!locationName.isEmpty());
        QVERIFY2(shownName(app, location).startsWith(locationName),
                 qPrintable(shownName(app, location) + QStringLiteral(" does not name ") + locationName));
    }

    void fieldsAndTabListsCarryTheNamesTheUserReads()
    {
        DemoStack stack;
        stack.start();
        E2eApp::Options options;
        options
            .settings["split_tunnel"] = R"({"enabled":true,"mode":"bypassVpn","domains":[],"apps":[],"ruleSets":[]})";
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
        QVERIFY(app.waitStill(sel::signIn::accessKeyField));

        // The access key: a password text named by what the field shows.
        QQuickItem *input = E2eApp::itemUnder(app.find(sel::signIn::accessKeyField), sel::kit::fieldInput);
        QVERIFY(input);
        QAccessibleInterface *field = nodeOf(app.window(), input);
        QVERIFY(field);
        QCOMPARE(field->role(), QAccessible::EditableText);
        QVERIFY(field->state().passwordEdit);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Enter access key"));
        // Shown, the characters are no password any more; the name stays.
        QVERIFY(app.click(sel::kit::fieldVisibilityToggle));
        QTRY_VERIFY_WITH_TIMEOUT(!field->state().passwordEdit, kPatienceMs);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Enter access key"));

        QVERIFY(app.click(sel::kit::fieldVisibilityToggle));
        QTRY_VERIFY_WITH_TIMEOUT(field->state().passwordEdit, kPatienceMs);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Enter access key"));

        QVERIFY(app.click(sel::signIn::accessKeyField));
        const QString key = QString::fromLatin1(DemoStack::kDemoAccessKey);
        app.type(key);
        // The typed key stays hidden from a screen reader too.
        QTRY_COMPARE_WITH_TIMEOUT(field->textInterface() ? field->textInterface()->characterCount() : -1,
                                  int(key.size()), kPatienceMs);
        QVERIFY(!field->text(QAccessible::Value).contains(key));
        QVERIFY(!field->textInterface()->text(0, int(key.size())).contains(key));
        QVERIFY(app.click(sel::signIn::continueButton));
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));

        // Both tab lists have names.
        QCOMPARE(tabListName(app, sel::shell::navBar), QStringLiteral("Main navigation"));
        QVERIFY(app.click(QStringLiteral("navItem2")));
        QVERIFY(app.waitForLocation(QStringLiteral("/split-tunnel")));
        QCOMPARE(tabListName(app, sel::splitTunnel::splitTabs), QStringLiteral("Exception lists"));
    }
};

NORVA_TEST_MAIN(TestE2eAccessibility)
#include "tst_e2e_accessibility.moc"
