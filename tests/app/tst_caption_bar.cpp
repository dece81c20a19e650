// The caption strip wired to the real window controller, in a headless
// window: close hides and never quits, minimise minimises, a drag (and only
// a drag, and not in full screen) moves the window, taps on the strip reach
// the views below, and the content keeps clear of the strip.

#include "app/caption_wiring.h"
#include "desktop/window_controller.h"
#include "support/qml_fixture.h"
#include "support/qml_warnings.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using norva::test::QmlFixture;

namespace {
const char *kBar = R"(
DesktopCaptionBar {
    id: bar
    objectName: "bar"
    property int contentTaps: 0
    MouseArea { anchors.fill: parent; onClicked: bar.contentTaps++ }
    SectionHeader { objectName: "header"; width: parent.width; title: "Home" }
})";

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}
} // namespace

class CaptionBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closeHidesAndNeverQuits()
    {
        QmlFixture fixture;
        QQuickItem *bar = fixture.load(QString::fromLatin1(kBar));
        QVERIFY(bar);
        QList<int> exits;
        norva::AppWindowController controller(fixture.window(), [&exits](int code) { exits.append(code); });
        QVERIFY(norva::connectCaptionBar(bar, &controller));

        QVERIFY(fixture.window()->isVisible());
        QTest::mouseClick(fixture.window(), Qt::LeftButton, {},
                          centreOf(fixture.find(QStringLiteral("desktop-chrome-close"))));
        QVERIFY(!fixture.window()->isVisible());
        norva::test::flushEvents();
        QVERIFY(exits.isEmpty());
        QCOMPARE(bar->property("contentTaps").toInt(), 0);
    }

    void minimiseMinimises()
    {
        QmlFixture fixture;
        QQuickItem *bar = fixture.load(QString::fromLatin1(kBar));
        norva::AppWindowController controller(fixture.window(), [](int) {});
        QVERIFY(norva::connectCaptionBar(bar, &controller));
        QSignalSpy minimised(bar, SIGNAL(minimizeRequested()));
        QTest::mouseClick(fixture.window(), Qt::LeftButton, {},
                          centreOf(fixture.find(QStringLiteral("desktop-chrome-minimize"))));
        QCOMPARE(minimised.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.window()->windowStates() & Qt::WindowMinimized, 1000);
    }

    void dragMovesOnlyOnMovement_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<int>("drags");
        QTest::addColumn<int>("taps");
        QTest::newRow("click without movement") << 0 << false << 0 << 1;
        // After a real drag the window manager owns the pointer; what the
        // content sees of the synthetic release does not matter here.
        QTest::newRow("drag") << 60 << false << 1 << -1;
        QTest::newRow("drag in full screen") << 60 << true << 0 << -1;
    }

    void dragMovesOnlyOnMovement()
    {
        QFETCH(int, distance);
        QFETCH(bool, fullScreen);
        QFETCH(int, drags);
        QFETCH(int, taps);
        QmlFixture fixture;
        QQuickItem *bar = fixture.load(QString::fromLatin1(kBar));
        QVERIFY(bar);
        bar->setProperty("fullScreen", fullScreen);
        QSignalSpy dragged(bar, SIGNAL(dragRequested()));
        const QPoint start(120, 14);
        QTest::mousePress(fixture.window(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 6 && distance > 0; ++step)
            QTest::mouseMove(fixture.window(), start + QPoint(distance * step / 6, distance * step / 12), 10);
        QTest::mouseRelease(fixture.window(), Qt::LeftButton, {}, start + QPoint(distance, distance / 2));
        QCOMPARE(dragged.count(), drags);
        // A tap on the strip also reaches the content below it.
        if (taps >= 0)
            QCOMPARE(bar->property("contentTaps").toInt(), taps);
    }

    void contentKeepsClearOfTheStrip()
    {
        QmlFixture fixture;
        QVERIFY(fixture.load(QString::fromLatin1(kBar)));
        QQuickItem *header = fixture.find(QStringLiteral("header"));
        QCOMPARE(header->mapToScene(QPointF(0, 0)).y(), 0.0);
        QCOMPARE(fixture.find(QStringLiteral("sectionHeaderBar"))->mapToScene(QPointF(0, 0)).y(), 28.0);
    }

    void mainWindowCarriesTheCaptionBar()
    {
        QmlFixture fixture;
        norva::test::failOnQmlWarnings();
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Norva/Screens/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QObject *bar = window->findChild<QObject *>(QStringLiteral("captionBar"));
        QVERIFY(bar);
        norva::AppWindowController controller(window, [](int) {});
        QVERIFY(norva::connectCaptionBar(bar, &controller));
        // The dialog and toast hosts come once the client asks for them
        // (after the first frames), not with the window.
        QVERIFY(!window->findChild<QObject *>(sel::kit::dialogHost));
        QVERIFY(!window->findChild<QObject *>(QStringLiteral("desktop-chrome-close")));
        window->setProperty("overlaysWanted", true);
        QTRY_VERIFY(window->findChild<QObject *>(QStringLiteral("desktop-chrome-close")));
        QTRY_VERIFY(window->findChild<QObject *>(QStringLiteral("desktop-chrome-minimize")));
        QTRY_VERIFY(window->findChild<QObject *>(sel::kit::dialogHost));
        QTRY_VERIFY(window->findChild<QObject *>(sel::kit::toastHost));
    }
};

NORVA_TEST_MAIN(CaptionBar)
#include "tst_caption_bar.moc"
