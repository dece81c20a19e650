#pragma once
// Loads kit views into a real, headless window (430 × 860, like the client's)
// so that tests can drive them with synthetic input and grab what they draw.
// The fixture's provider container (settings in memory, platform locale
// `locale`) is the one QML singletons read while it lives.
//
// This is the one UI harness of the tests: find, click, type, keys and the
// waits for a state (a frame drawn, a dialog open or closed) live here, and
// never wait for a fixed time. Transitions take no time under test
// (test_main.cpp sets NorvaMotion's scale to 0), so a view's look holds as
// soon as its state does.

#include "core/provider.h"
#include "support/selectors.h"

#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace norva {
struct AppRoute;
}

namespace norva::test {

class StandInPages;

// The screens of `routes` other than those in `kept`.
QStringList screensOtherThan(const std::vector<AppRoute> &routes, const QStringList &kept);

// Runs the event loop until `window` has drawn a frame of what is set now
// (posted events handled first); false when none came within `timeout`.
bool waitForFrame(QQuickWindow *window, std::chrono::milliseconds timeout = std::chrono::seconds(10));

class QmlFixture {
public:
    // How long click() and waitShown() wait for a control by default.
    static constexpr std::chrono::milliseconds kShownPatience{20000};

    explicit QmlFixture(const QString &locale = QStringLiteral("en_US"));
    // With `overrides` added to the fixture's own (they win over them).
    explicit QmlFixture(std::vector<Override> overrides, const QString &locale = QStringLiteral("en_US"));
    // Views read `container` (owned by the caller, outliving the fixture).
    explicit QmlFixture(ProviderContainer &container);
    ~QmlFixture();

    // Creates `body` (the QML of one item; "import QtQuick" and the imports
    // of the modules Norva, Norva.Kit and Norva.Screens are added) as the window's only content; returns it, or
    // nullptr after logging the QML errors.
    QQuickItem *load(const QString &body);
    // Creates the item of the QML file at `path`.
    QQuickItem *loadFile(const QString &path);
    // Shows a stand-in in place of each view in `screens` (QML file base
    // names of the module, "HomeScreen"), so that a test of one area needs
    // none of the providers the screens of other areas read: a plain page
    // ("standInPage") with nothing to focus, whose "standInTitle" text is
    // the name of the screen it stands in for. Call it before load().
    void standIn(const QStringList &screens);

    QQuickWindow *window() const { return m_window.get(); }
    QQmlEngine &engine() { return *m_engine; }
    ProviderContainer &container() { return *m_used; }
    QImage grab();
    // The first item below the content whose objectName is `name`.
    QQuickItem *find(const QString &name) const;
    // The first item in `item`'s visual tree (itself included) named `name`.
    static QQuickItem *findIn(QQuickItem *item, const QString &name);
    // Runs the event loop until the window has drawn a frame.
    void settle();
    void clickAt(QQuickItem *item, QPointF local = QPointF(-1, -1));

    // The item `name` is there and visible.
    bool shown(const QString &name) const;
    // Waits until shown(name).
    bool waitShown(const QString &name, std::chrono::milliseconds timeout = kShownPatience) const;
    // The "text" property of `name`; "<none>" when there is no such item.
    QString text(const QString &name) const;
    // Clicks the centre of `name` once it is shown, then settles; false
    // (with a warning) when it is not shown within `timeout`. A test helper
    // that clicks returns this to its caller, whose check stops the test.
    bool click(const QString &name, std::chrono::milliseconds timeout = kShownPatience);
    // Key presses and typed text to the window, each followed by a frame.
    void key(Qt::Key key, int times = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);
    // The dialogs open in the view's DialogHost (sel::kit::dialogHost); -1 without one.
    int dialogs() const;
    // Waits until `count` dialogs are open and, with transitions at zero
    // duration, in place; then settles.
    bool waitForDialogs(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    QQuickItem *adopt(QObject *object, const QString &what);
    void makeWindow(ProviderContainer *container);

    std::unique_ptr<ProviderContainer> m_container;
    ProviderContainer *m_used = nullptr;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
    std::unique_ptr<StandInPages> m_standIns;
};

} // namespace norva::test
