// Renders every kit component in its states, one page per group, to PNG files
// in the build folder (gallery/), so that a person can look at the whole kit
// at once. Fails when a page does not load or draws nothing.

#include "support/qml_fixture.h"
#include "support/qml_warnings.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

using norva::test::QmlFixture;

class KitGallery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void renders_data()
    {
        QTest::addColumn<QString>("page");
        for (const char *page : {"buttons", "forms", "indicators", "images", "dialogs", "titled", "shell"})
            QTest::newRow(page) << QString::fromLatin1(page);
    }

    void renders()
    {
        QFETCH(QString, page);
        QmlFixture fixture;
        QQuickItem *item = fixture.loadFile(QStringLiteral(NORVA_GALLERY_DIR "/") + page + QStringLiteral(".qml"));
        QVERIFY(item);
        fixture.settle();
        const QImage image = fixture.grab();
        QCOMPARE(image.size(), QSize(430, 860));
        // Something beyond the page background was drawn.
        const QRgb background = image.pixel(2, image.height() / 2);
        int differing = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                differing += image.pixel(x, y) != background ? 1 : 0;
        QVERIFY2(differing > 200, qPrintable(QStringLiteral("page %1 looks empty").arg(page)));
        QDir().mkpath(QStringLiteral(NORVA_GALLERY_OUT));
        QVERIFY(image.save(QStringLiteral(NORVA_GALLERY_OUT "/") + page + QStringLiteral(".png")));
    }

    // The client's own window with its caption strip and placeholder splash.
    void rendersMainWindow()
    {
        QmlFixture fixture; // container and fonts, as the client has them
        norva::test::failOnQmlWarnings();
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Norva/Screens/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        window->show();
        QVERIFY(norva::test::waitForFrame(window));
        const QImage image = window->grabWindow();
        QCOMPARE(image.size(), QSize(430, 860));
        QCOMPARE(QColor(image.pixel(5, 400)), QColor(0x09, 0x03, 0x11));
        QDir().mkpath(QStringLiteral(NORVA_GALLERY_OUT));
        QVERIFY(image.save(QStringLiteral(NORVA_GALLERY_OUT "/main.png")));
    }
};

NORVA_TEST_MAIN(KitGallery)
#include "tst_kit_gallery.moc"
