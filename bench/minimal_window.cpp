// The yardstick of the start-up benchmark: the smallest Qt Quick window (one
// rectangle in a 430 × 860 window), printing "first-frame" once it has drawn.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>

// Builds the scene from inline QML, prints the mark on the first swapped frame, and keeps running
// so that the parent can still read its memory.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Must precede loadData, which creates the window: the graphics API cannot change afterwards.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlApplicationEngine engine;
    engine.loadData(
        QByteArrayLiteral("import QtQuick\n"
                          "Window { width: 430; height: 860; visible: true; color: \"#090311\"\n"
                          "  Rectangle { anchors.centerIn: parent; width: 160; height: 160; color: \"#9747FF\" } }\n"));
    const auto roots = engine.rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, []() {
        static bool reported = false;
        if (reported)
            return;
        reported = true;
        std::printf("first-frame\n");
        // Into a pipe stdout is block-buffered, so without the flush the waiting parent would not
        // see the mark while the loop runs.
        std::fflush(stdout);
    });
    return app.exec();
}
