// The UI kit's cost: building and drawing a full kit page (the gallery's
// home-like "shell" page: caption bar, orbs, logo, flags, blobs, nav bar) in
// a headless window, and tinting one icon. Usage: bench_kit [runs] (default 15)

#include "bench_support.h"
#include "kit/fonts.h"
#include "kit/qr_code_item.h"
#include "kit/svg_icon_item.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Draws one QML page repeatedly in a single offscreen window and times each pass from creating the
// component to holding the grabbed image, then times renderTintedSvg and renderQrCode as plain
// calls that need no scene. All page passes share one QML engine, so what it caches on the first
// pass serves the later ones. Medians go to standard output.
Q_IMPORT_QML_PLUGIN(NorvaPlugin)
Q_IMPORT_QML_PLUGIN(Norva_KitPlugin)
Q_IMPORT_QML_PLUGIN(Norva_ScreensPlugin)

using namespace norva::bench;

int main(int argc, char **argv)
{
    // The platform plugin is picked while QGuiApplication is constructed, and the graphics API
    // must be set before the first window is, so both lines have to stay ahead of those objects.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    norva::registerAppFonts();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(430, 860);
    window.show();

    std::vector<double> pageMs;
    // The bound is inclusive because pass 0 is dropped: with the default of 15, 16 pages are built
    // and 15 are timed.
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(NORVA_GALLERY_DIR "/shell.qml")));
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        item->setParentItem(window.contentItem());
        // Grabbing renders the scene before it returns, so the time covers real drawing and not
        // just a scheduled update.
        const QImage frame = window.grabWindow();
        if (i > 0) // the first run warms the caches
            pageMs.push_back(clock.nsecsElapsed() / 1e6);
        // The clock has been read by now, so teardown is not counted, and the next pass starts
        // without this page in the window.
        delete item;
        QCoreApplication::processEvents();
        (void)frame;
    }

    std::vector<double> iconUs;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QImage icon = norva::renderTintedSvg(QStringLiteral("assets/icons/nav_settings.svg"), QSize(48, 48),
                                                   QColor(0x97, 0x47, 0xFF));
        iconUs.push_back(clock.nsecsElapsed() / 1e3);
        (void)icon;
    }

    std::vector<double> qrUs;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QImage code = norva::renderQrCode(QStringLiteral("https://t.me/norva_bot?start=tv-4f2a91c0"), 320);
        qrUs.push_back(clock.nsecsElapsed() / 1e3);
        (void)code;
    }

    std::printf("kit page build + first frame: median %.1f ms over %d runs\n", median(pageMs), runs);
    std::printf("tinted 48 px icon: median %.0f us\n", median(iconUs));
    std::printf("QR code 320 px: median %.0f us\n", median(qrUs));
    return 0;
}
