// Journey by keyboard alone: on the first sign-in page the access-key field
// takes typed text at once (no click, no Tab first); Escape leaves the app
// picker without adding anything.

#include "e2e/e2e_app.h"
#include "split_tunnel/app_list.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;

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
        QVERIFY(app.waitStill(QStringLiteral("accessKeyField")));
        QVERIFY(QTest::qWaitForWindowActive(app.window()));
        QQuickItem *input = E2eApp::itemUnder(app.find(QStringLiteral("accessKeyField")), QStringLiteral("fieldInput"));
        QVERIFY(input);
        QTRY_VERIFY2(input->hasActiveFocus(),
                     qPrintable(QStringLiteral("the keys go to %1")
                                    .arg(app.window()->activeFocusItem()
                                             ? app.window()->activeFocusItem()->objectName()
                                             : QStringLiteral("nothing"))));

        const QString key = QString::fromLatin1(DemoStack::kDemoAccessKey);
        app.type(key);
        QTRY_COMPARE(app.find(QStringLiteral("accessKeyField"))->property("text").toString(), key);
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
        E2eApp::Options options = E2eApp::signedIn();
        options.settings["split_tunnel"] =
            R"({"enabled":true,"mode":"bypassVpn","domains":[],"apps":[],"ruleSets":[]})";
        options.extra.push_back(installedAppsProvider.overrideWithValue(
            QList<SplitApp>{SplitApp{QStringLiteral("Discord"), QStringLiteral("discord.exe"), std::nullopt}}));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitText(QStringLiteral("locationName"), QStringLiteral("Best server")));
        QVERIFY(app.click(QStringLiteral("navItem2")));
        QVERIFY(app.waitForLocation(QStringLiteral("/split-tunnel")));
        QVERIFY(app.waitStill(QStringLiteral("segment1")));
        QVERIFY(app.click(QStringLiteral("segment1")));
        QVERIFY(app.waitStill(QStringLiteral("addAppsButton")));
        QVERIFY(app.click(QStringLiteral("addAppsButton")));
        QVERIFY(app.waitForLocation(QStringLiteral("/app-picker")));
        QVERIFY(app.waitStill(QStringLiteral("pickerApp_discord.exe")));
        QVERIFY(app.click(fromRow ? QStringLiteral("pickerApp_discord.exe") : QStringLiteral("appPickerSearch")));

        app.key(Qt::Key_Escape);
        QVERIFY(app.waitForLocation(QStringLiteral("/split-tunnel")));
        QVERIFY(app.waitStill(QStringLiteral("addAppsButton")));
        QVERIFY(!app.find(QStringLiteral("splitApp_discord.exe")));
    }
};

NORVA_TEST_MAIN(TestE2eKeyboard)
#include "tst_e2e_keyboard.moc"
