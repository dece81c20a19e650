// Journeys through the window itself. Closing it: on a desktop with a tray
// the window hides and the client lives on behind the icon; on a desktop
// without one (many Linux desktops, a bare X server) nothing could bring the
// window back, so closing it quits the client as the tray's "Quit" does.
// Toasts: they float above the navigation bar, never over it.

#include "e2e/e2e_app.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;

class TestE2eWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void closingQuitsWithoutATrayAndHidesWithOne_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("captionButton");
        QTest::newRow("no tray, the system's close") << false << false;
        QTest::newRow("no tray, the caption bar's close") << false << true;
        QTest::newRow("tray, the system's close") << true << false;
        QTest::newRow("tray, the caption bar's close") << true << true;
    }
    void closingQuitsWithoutATrayAndHidesWithOne()
    {
        QFETCH(bool, trayAvailable);
        QFETCH(bool, captionButton);
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        app.tray->available = trayAvailable;
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        // The icon is set (or was tried) before the user gets to close.
        QTRY_VERIFY_WITH_TIMEOUT(!app.tray->iconPaths.isEmpty(), kPatienceMs);

        if (captionButton) {
            QVERIFY(app.waitStill(QStringLiteral("desktop-chrome-close")));
            QVERIFY(app.click(QStringLiteral("desktop-chrome-close")));
        } else {
            app.window()->close();
        }

        if (trayAvailable) {
            // Hidden, the client and the tray still there.
            QTRY_VERIFY_WITH_TIMEOUT(!app.window()->isVisible(), kPatienceMs);
            app.settle();
            QCOMPARE(app.tray->destroys, 0);
            // The tray's "Open" brings it back.
            QVERIFY(app.tray->choose(QStringLiteral("Open Norva Zorudir")));
            QTRY_VERIFY_WITH_TIMEOUT(app.window()->isVisible(), kPatienceMs);
        } else {
            // What the tray's "Quit" does: the tray is destroyed and the
            // process ends; the tunnel is left to the service.
            QTRY_COMPARE_WITH_TIMEOUT(app.tray->destroys, 1, kPatienceMs);
            QVERIFY(stack.tunnelService().requests(QStringLiteral("stop")).isEmpty());
            QCOMPARE(stack.disconnectReports(), 0);
        }
    }

    void toastsFloatAboveTheNavigationBar()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.click(QStringLiteral("navItem3")));
        QVERIFY(app.waitForLocation(QStringLiteral("/settings")));
        QVERIFY(app.waitStill(sel::settings::clearLogsButton));
        // "Clear logs" confirms with an error toast.
        QVERIFY(app.click(sel::settings::clearLogsButton));
        QVERIFY(app.waitText(sel::kit::toastText, QStringLiteral("Logs cleared")));
        QVERIFY(app.waitStill(sel::kit::toast));
        QQuickItem *toast = app.find(sel::kit::toast);
        QQuickItem *bar = app.find(sel::shell::navBar);
        QVERIFY(toast && bar);
        const QRectF toastArea = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
        const QRectF barArea = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        QVERIFY2(toastArea.bottom() <= barArea.top(),
                 qPrintable(QStringLiteral("the toast (bottom %1) covers the bar (top %2)")
                                .arg(toastArea.bottom())
                                .arg(barArea.top())));
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(app.window()->size())).contains(toastArea));
        const QString renderDir = qEnvironmentVariable("NORVA_RENDER_DIR");
        if (!renderDir.isEmpty())
            QVERIFY(app.grab().save(QDir(renderDir).filePath(QStringLiteral("toast-above-bar.png"))));
        // The bar's tabs stay usable while the toast shows.
        QVERIFY(app.click(QStringLiteral("navItem1")));
        QVERIFY(app.waitForLocation(QStringLiteral("/locations")));
    }
};

NORVA_TEST_MAIN(TestE2eWindow)
#include "tst_e2e_window.moc"
