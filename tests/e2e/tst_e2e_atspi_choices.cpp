// What a screen reader hears of choices and of what opens: the chosen
// location and gateway, and the current routing mode, are checked; a
// location's button that shows its servers is named after the location and
// says whether they are shown; each row of the app picker is one check box
// named after its app. Read
// through the accessibility bus by a separate process (atspi_reader.h), the
// reader on before the client starts; each case starts its own client. Run
// by atspi_session.sh, which skips the test where the buses cannot be
// started.

#include "core/l10n/l10n.h"
#include "e2e/atspi_reader.h"
#include "e2e/e2e_app.h"
#include "split_tunnel/app_list.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using fakes::DemoStack;

namespace {

// The roles a choice may take on the bus.
bool choiceRole(const QString &role)
{
    static const QStringList roles = {QStringLiteral("push button"), QStringLiteral("toggle button"),
                                      QStringLiteral("check box"), QStringLiteral("radio button")};
    return roles.contains(role);
}

// The choices shown whose name is `name` or starts with `name` and a comma
// (a gateway's name before its time).
QList<int> choicesNamed(const atspi::Tree &tree, const QString &name)
{
    QList<int> out;
    for (int i = 0; i < tree.size(); ++i) {
        const atspi::Node &node = tree[i];
        if (choiceRole(node.role) && atspi::showing(node)
            && (node.name == name || node.name.startsWith(name + QLatin1String(","))))
            out.append(i);
    }
    return out;
}

// Whether exactly one choice is named `name` and it is (or is not) checked.
bool checkedChoice(const atspi::Tree &tree, const QString &name, bool checked = true)
{
    const QList<int> found = choicesNamed(tree, name);
    return found.size() == 1 && tree[found.constFirst()].states.contains(QLatin1String("checked")) == checked;
}

// From the home page to the locations page, the groups in place.
bool openLocations(E2eApp &app)
{
    return app.click(QStringLiteral("navItem1")) && app.waitForLocation(QStringLiteral("/locations"))
           && app.waitStill(QStringLiteral("locationGroup7"));
}

// Starts the client signed in and opens the locations page.
bool startOnLocations(E2eApp &app)
{
    return app.start() && app.waitText(sel::home::locationName, QStringLiteral("Best server")) && openLocations(app);
}

} // namespace

class TestE2eAtspiChoices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The chosen location is checked among the locations, and once a
    // gateway is picked, its location and the gateway are.
    void chosenLocationAndGatewayAreChecked()
    {
        atspi::ScreenReader reader;
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(startOnLocations(app));
        atspi::Tree tree;
        QVERIFY2(reader.waitFor(
                     [](const atspi::Tree &t) {
                         return checkedChoice(t, QStringLiteral("Best server"))
                                && checkedChoice(t, QStringLiteral("Germany"), false);
                     },
                     &tree),
                 qPrintable(atspi::describe(tree)));

        // Germany's second gateway picked.
        QVERIFY(app.click(
            E2eApp::itemUnder(app.find(QStringLiteral("locationGroup7")), sel::locations::locationGroupToggle)));
        QVERIFY(app.waitStill(QStringLiteral("locationGroup12")));
        QQuickItem *second = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                for (QQuickItem *row : E2eApp::itemsUnder(app.find(QStringLiteral("locationGroup7"))))
                    if (row->objectName().startsWith(QStringLiteral("gatewayRow"))
                        && row->property("name").toString() == QStringLiteral("de-fra-2"))
                        second = row;
                return second != nullptr;
            },
            kPatienceMs));
        QVERIFY(app.waitStill(second));
        QVERIFY(app.click(second));
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Germany")));

        // On the locations page again, Germany opened: it and its second
        // gateway are checked, nothing else.
        if (app.location() != QLatin1String("/locations"))
            QVERIFY(openLocations(app));
        QQuickItem *germany = app.find(QStringLiteral("locationGroup7"));
        if (!germany->property("expanded").toBool())
            QVERIFY(app.click(E2eApp::itemUnder(germany, sel::locations::locationGroupToggle)));
        QVERIFY2(reader.waitFor(
                     [](const atspi::Tree &t) {
                         return checkedChoice(t, QStringLiteral("Germany"))
                                && checkedChoice(t, QStringLiteral("de-fra-2"))
                                && checkedChoice(t, QStringLiteral("de-fra-1"), false)
                                && checkedChoice(t, QStringLiteral("Best server"), false);
                     },
                     &tree),
                 qPrintable(atspi::describe(tree)));
    }

    // Each location's button that shows its servers is named after the
    // location and says whether they are shown.
    void serverListButtonsNameTheirLocationAndState()
    {
        atspi::ScreenReader reader;
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(startOnLocations(app));
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        const QString germany = en.serversIn(QStringLiteral("Germany"));
        const auto state = [&](const atspi::Tree &t, const QString &name, const QString &wanted) {
            const QList<int> found = atspi::named(t, QStringLiteral("push button"), name);
            return found.size() == 1 && t[found.constFirst()].states.contains(QLatin1String("expandable"))
                   && t[found.constFirst()].states.contains(wanted);
        };
        atspi::Tree tree;
        QVERIFY2(
            reader.waitFor([&](const atspi::Tree &t) { return state(t, germany, QStringLiteral("collapsed")); }, &tree),
            qPrintable(atspi::describe(tree)));
        // No two such buttons share a name; none is named without its
        // location.
        QStringList names;
        for (const atspi::Node &node : tree) {
            if (node.role != QLatin1String("push button") || !node.states.contains(QLatin1String("expandable")))
                continue;
            QVERIFY2(!names.contains(node.name), qPrintable(atspi::describe(tree)));
            names.append(node.name);
        }
        QVERIFY2(names.size() >= 2, qPrintable(atspi::describe(tree)));

        QQuickItem *toggle = E2eApp::itemUnder(app.find(QStringLiteral("locationGroup7")),
                                               sel::locations::locationGroupToggle);
        QVERIFY(app.click(toggle));
        QVERIFY2(
            reader.waitFor([&](const atspi::Tree &t) { return state(t, germany, QStringLiteral("expanded")); }, &tree),
            qPrintable(atspi::describe(tree)));
        QVERIFY2(!state(tree, germany, QStringLiteral("collapsed")), qPrintable(atspi::describe(tree)));
        QVERIFY(app.waitStill(toggle));
        QVERIFY(app.click(toggle));
        QVERIFY2(
            reader.waitFor([&](const atspi::Tree &t) { return state(t, germany, QStringLiteral("collapsed")); }, &tree),
            qPrintable(atspi::describe(tree)));
    }

    // In the routing mode sheet the current mode is the checked one.
    void currentRoutingModeIsChecked()
    {
        atspi::ScreenReader reader;
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::splitTunnelOn());
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.click(QStringLiteral("navItem2")));
        QVERIFY(app.waitStill(sel::splitTunnel::splitModeRow));
        QVERIFY(app.click(sel::splitTunnel::splitModeRow));
        QVERIFY(app.waitStill(QStringLiteral("modeOption1")));
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        atspi::Tree tree;
        QVERIFY2(reader.waitFor(
                     [&](const atspi::Tree &t) {
                         return checkedChoice(t, en.bypassVpn()) && checkedChoice(t, en.throughVpn(), false);
                     },
                     &tree),
                 qPrintable(atspi::describe(tree)));
    }

    // Each row of the app picker is one check box, named after its app and
    // checked while ticked; no check box goes without a name.
    void appPickerRowsAreNamedCheckBoxes()
    {
        atspi::ScreenReader reader;
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::splitTunnelOn(
                              {SplitApp{QStringLiteral("Discord"), QStringLiteral("discord.exe"), std::nullopt},
                               SplitApp{QStringLiteral("Telegram"), QStringLiteral("telegram.exe"), std::nullopt}},
                              R"([{"name":"Telegram","packageId":"telegram.exe"}])"));
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.openAppPicker());
        QVERIFY(app.waitStill(QStringLiteral("pickerApp_discord.exe")));

        const auto rows = [](const atspi::Tree &t, bool discordTicked) {
            int boxes = 0;
            for (const atspi::Node &node : t) {
                if (node.role != QLatin1String("check box") || !atspi::showing(node))
                    continue;
                if (node.name.trimmed().isEmpty())
                    return false;
                ++boxes;
            }
            return boxes == 2 && atspi::named(t, QStringLiteral("check box"), QStringLiteral("Discord")).size() == 1
                   && checkedChoice(t, QStringLiteral("Telegram"))
                   && checkedChoice(t, QStringLiteral("Discord"), discordTicked);
        };
        atspi::Tree tree;
        QVERIFY2(reader.waitFor([&](const atspi::Tree &t) { return rows(t, false); }, &tree),
                 qPrintable(atspi::describe(tree)));
        QVERIFY(app.click(QStringLiteral("pickerApp_discord.exe")));
        QVERIFY2(reader.waitFor([&](const atspi::Tree &t) { return rows(t, true); }, &tree),
                 qPrintable(atspi::describe(tree)));
    }
};

NORVA_TEST_MAIN(TestE2eAtspiChoices)
#include "tst_e2e_atspi_choices.moc"
