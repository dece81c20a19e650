// Journey: adding an application to split tunnelling. The picker lists the
// programs the user runs (on Linux the executables of the user's processes,
// one this test started among them, but not the client's own, which is this
// test's), a search finds one, and "Add" lists it on the Routing page. Where nothing can be listed (the tunnel service offers no
// apps) or nothing matches the search, the picker says so instead of showing
// an empty list.

#include "e2e/e2e_app.h"
#include "engine/vpn_engine_provider.h"
#include "split_tunnel/app_list.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;

namespace {

// From the home page to the picker, its listing done.
bool openPicker(E2eApp &app)
{
    return app.waitText(sel::home::locationName, QStringLiteral("Best server")) && app.click(QStringLiteral("navItem2"))
           && app.waitForLocation(QStringLiteral("/split-tunnel")) && app.waitStill(QStringLiteral("segment1"))
           && app.click(QStringLiteral("segment1")) && app.waitStill(sel::splitTunnel::addAppsButton)
           && app.click(sel::splitTunnel::addAppsButton) && app.waitForLocation(QStringLiteral("/app-picker"))
           && app.waitStill(sel::splitTunnel::appPickerSearch) && app.waitHidden(QStringLiteral("appPickerSpinner"));
}

} // namespace

class TestE2eAppPicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void listsTheUsersRunningPrograms()
    {
        DemoStack stack;
        stack.start();
        // A program of the user's, run while the picker lists.
        const QString program = QFileInfo(QStringLiteral("/bin/cat")).canonicalFilePath();
        QVERIFY(!program.isEmpty());
        QProcess running;
        running.start(program, {});
        QVERIFY(running.waitForStarted());
        E2eApp app(stack, E2eApp::splitTunnelOn());
        QVERIFY(app.start());
        QVERIFY(openPicker(app));
        QVERIFY(app.find(sel::splitTunnel::appPickerList)->property("count").toInt() > 0);
        QVERIFY(!app.find(QStringLiteral("appPickerEmpty")));
        QVERIFY(!app.find(sel::splitTunnel::appPickerAdd)->isEnabled());

        // The client itself (this test's program) is no app to route.
        const QString self = QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
                                 .fileName();
        QVERIFY(app.click(sel::splitTunnel::appPickerSearch));
        app.type(self);
        QVERIFY(app.waitText(QStringLiteral("appPickerEmpty"), QStringLiteral("No running apps found")));
        QVERIFY(!app.find(QStringLiteral("pickerApp_") + self));
        for (qsizetype i = 0; i < self.size(); ++i)
            app.key(Qt::Key_Backspace);

        const QString name = QFileInfo(program).fileName();
        const QString row = QStringLiteral("pickerApp_") + name;
        app.type(name);
        QVERIFY(app.waitStill(row));
        QVERIFY(app.click(row));
        QVERIFY(app.find(sel::splitTunnel::appPickerAdd)->isEnabled());
        const QString renderDir = qEnvironmentVariable("NORVA_RENDER_DIR");
        if (!renderDir.isEmpty())
            QVERIFY(app.grab().save(QDir(renderDir).filePath(QStringLiteral("app-picker-linux.png"))));

        // A search that matches nothing says so.
        QVERIFY(app.click(sel::splitTunnel::appPickerSearch));
        app.key(Qt::Key_End);
        app.type(QStringLiteral("zzz"));
        QVERIFY(app.waitText(QStringLiteral("appPickerEmpty"), QStringLiteral("No running apps found")));
        QVERIFY(!app.find(row));
        for (int i = 0; i < 3; ++i)
            app.key(Qt::Key_Backspace);
        QVERIFY(app.waitStill(row));
        QVERIFY(app.waitHidden(QStringLiteral("appPickerEmpty")));

        QVERIFY(app.click(sel::splitTunnel::appPickerAdd));
        QVERIFY(app.waitForLocation(QStringLiteral("/split-tunnel")));
        QVERIFY(app.waitShown(QStringLiteral("splitApp_") + name));
        running.closeWriteChannel();
        QVERIFY(running.waitForFinished());
    }

    void saysSoWhenNothingIsListed()
    {
        DemoStack stack;
        stack.start();
        E2eApp::Options options = E2eApp::splitTunnelOn();
        // The tunnel service's engine offers no applications.
        options.extra.push_back(appListSourceProvider.overrideWith(
            [](Ref ref) { return makeAppListSource(true, ref.read(vpnEngineProvider)); }));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(openPicker(app));
        QVERIFY(app.waitText(QStringLiteral("appPickerEmpty"), QStringLiteral("No running apps found")));
        QCOMPARE(app.find(sel::splitTunnel::appPickerList)->property("count").toInt(), 0);
        QVERIFY(!app.find(sel::splitTunnel::appPickerAdd)->isEnabled());
        const QString renderDir = qEnvironmentVariable("NORVA_RENDER_DIR");
        if (!renderDir.isEmpty())
            QVERIFY(app.grab().save(QDir(renderDir).filePath(QStringLiteral("app-picker-empty.png"))));
    }
};

NORVA_TEST_MAIN(TestE2eAppPicker)
#include "tst_e2e_app_picker.moc"
