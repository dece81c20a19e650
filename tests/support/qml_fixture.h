#pragma once
// Loads kit views into a real, headless window (430 × 860, like the client's)
// so that tests can drive them with synthetic input and grab what they draw.
// The fixture's provider container (settings in memory, platform locale
// `locale`) is the one QML singletons read while it lives.

#include "core/provider.h"

#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>
#include <vector>

namespace norva::test {

class QmlFixture {
public:
    explicit QmlFixture(const QString &locale = QStringLiteral("en_US"));
    // With `overrides` added to the fixture's own (they win over them).
    explicit QmlFixture(std::vector<Override> overrides, const QString &locale = QStringLiteral("en_US"));
    ~QmlFixture();

    // Creates `body` (the QML of one item, "import QtQuick" and "import
    // Norva" are added) as the window's only content; returns it, or
    // nullptr after logging the QML errors.
    QQuickItem *load(const QString &body);
    // Creates the item of the QML file at `path`.
    QQuickItem *loadFile(const QString &path);

    QQuickWindow *window() const { return m_window.get(); }
    QQmlEngine &engine() { return *m_engine; }
    ProviderContainer &container() { return *m_container; }
    QImage grab();
    // The first item below the content whose objectName is `name`.
    QQuickItem *find(const QString &name) const;
    // The first item in `item`'s visual tree (itself included) named `name`.
    static QQuickItem *findIn(QQuickItem *item, const QString &name);
    // Runs the event loop until the window has drawn a frame.
    void settle();
    void clickAt(QQuickItem *item, QPointF local = QPointF(-1, -1));

private:
    QQuickItem *adopt(QObject *object, const QString &what);

    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
};

} // namespace norva::test
