// The window set-up, close requests and quitting.

#include "desktop/window_controller.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace norva;

// Checks that window set-up fixes the size, flags and colour and takes effect once per
// WindowEvents, that a close request hides the window only through a registered callback, and that
// quitting reports exit code 0. Each test builds its own window on the stack, so no state passes
// between them. Showing is waited for with QTRY_VERIFY, while hiding and toggling through the
// controller are checked at once.
class TestWindowController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setUpAppliesTheOptionsOnceAndShowsTheWindow()
    {
        QQuickWindow window;
        WindowEvents events;
        setUpWindow(&window, events);
        QVERIFY(events.isSetUp());
        QTRY_VERIFY(window.isVisible());
        QCOMPARE(window.size(), kWindowSize);
        QCOMPARE(window.minimumSize(), kWindowSize);
        QCOMPARE(window.maximumSize(), kWindowSize);
        QVERIFY(window.flags() & Qt::FramelessWindowHint);
        QCOMPARE(window.color(), QColor(9, 3, 17));

        // With the window hidden, a second set-up that did run would show it again. The flush lets
        // any delayed show happen before the check.
        window.hide();
        setUpWindow(&window, events); // a second call does nothing
        norva::test::flushEvents();
        QVERIFY(!window.isVisible());
    }

    void closeRequestRunsTheCallbacksAndNeverCloses()
    {
        QQuickWindow window;
        WindowEvents events;
        setUpWindow(&window, events);
        QTRY_VERIFY(window.isVisible());

        // Without callbacks a close request does nothing at all.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());

        // This test never quits, so the exit callback can be empty.
        AppWindowController controller(&window, [](int) {});
        events.addCloseCallback([&] { controller.hideWindow(); });
        window.close();
        QVERIFY(!window.isVisible());

        controller.showWindow();
        QVERIFY(window.isVisible());
        QCOMPARE(window.size(), kWindowSize);
        controller.toggleWindow();
        QVERIFY(!window.isVisible());
        controller.toggleWindow();
        QVERIFY(window.isVisible());
    }

    void quitExitsWithZeroEvenWhenTheTrayFails()
    {
        QQuickWindow window;
        // Recording each code lets one comparison check both the value and that the exit ran
        // exactly once.
        std::vector<int> exits;
        AppWindowController controller(&window, [&](int code) { exits.push_back(code); });
        // The exit must still be reached when removing the tray throws.
        controller.setDestroyTray([] { throw std::runtime_error("tray gone"); });
        controller.quitApp();
        QCOMPARE(exits, std::vector<int>{0});
    }
};

NORVA_TEST_MAIN(TestWindowController)
#include "tst_window_controller.moc"
