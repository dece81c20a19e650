// Renders every kit component in its states, one page per group, to PNG files
// in the build folder (gallery/), so that a person can look at the whole kit
// at once. Fails when a page does not load or draws nothing.

#include "support/qml_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(NorvaPlugin)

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
        norva::test::spin(std::chrono::milliseconds(300));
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
};

QTEST_MAIN(KitGallery)
#include "tst_kit_gallery.moc"
