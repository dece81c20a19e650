// Journey: an update offered in the remote document. The dialog shows once
// per run (not again after "Later" when home shows again); "Update"
// downloads the installer from the stack, checks its digest and hands it to
// the launcher, and the client then quits.

#include "e2e/e2e_app.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;

namespace {

DemoStack::Options offering()
{
    DemoStack::Options options;
    options.updateOffer = true;
    return options;
}

} // namespace

class TestE2eUpdate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void offerShownOncePerRun()
    {
        DemoStack stack(offering());
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitShown(sel::update::updateDialog));
        QCOMPARE(app.location(), QStringLiteral("/home"));
        QVERIFY2(app.text(sel::update::updateNewVersion).contains(QString::fromLatin1(DemoStack::kOfferedVersion)),
                 qPrintable(app.text(sel::update::updateNewVersion)));
        QVERIFY(app.waitStill(sel::kit::iconDialogTertiary)); // the dialog slides in
        QVERIFY(app.click(sel::kit::iconDialogTertiary));
        QVERIFY(app.waitHidden(sel::update::updateDialog));

        // Elsewhere and back home: no second offer in this run.
        QVERIFY(app.click(QStringLiteral("navItem3")));
        QVERIFY(app.waitForLocation(QStringLiteral("/settings")));
        QVERIFY(app.click(QStringLiteral("navItem0")));
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.waitShown(sel::home::connectionToggle));
        app.settle();
        QVERIFY(!app.find(sel::update::updateDialog));
        QVERIFY(app.launcher->launches.isEmpty());
        QVERIFY(stack.requestsTo(QStringLiteral("/downloads/NorvaZorudirSetup-99.0.0.exe")).isEmpty());
    }

    void verifiedDownloadReachesTheLauncher()
    {
        DemoStack stack(offering());
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitShown(sel::update::updateDialog));
        QVERIFY(app.waitStill(sel::kit::iconDialogPrimary));
        QVERIFY(app.click(sel::kit::iconDialogPrimary));
        QVERIFY(QTest::qWaitFor([&]() { return !app.launcher->launches.isEmpty(); }, kPatienceMs));
        QCOMPARE(app.launcher->launches.size(), 1);
        QCOMPARE(app.launcher->launches.first().bytes, stack.updateBytes());
        QVERIFY(app.launcher->launches.first().path.endsWith(QStringLiteral(".exe")));
        QCOMPARE(stack.requestsTo(QStringLiteral("/downloads/NorvaZorudirSetup-99.0.0.exe")).size(), 1);
        // The started installer replaces the client: it quits as from the tray.
        QVERIFY(QTest::qWaitFor([&]() { return app.tray->destroys == 1; }, kPatienceMs));
        // The installer stays for the (recorded) start; remove it here.
        QFile::remove(app.launcher->launches.first().path);
    }
};

NORVA_TEST_MAIN(TestE2eUpdate)
#include "tst_e2e_update.moc"
