/*
 * Puts QML into a real window, drives it with synthetic mouse and key events, and reads back what
 * it shows. A constructor builds a provider container or borrows the caller's, then makeWindow()
 * creates the engine and the window. load() and loadFile() create an object and pass it to
 * adopt(), which makes it the window's one view. Lookups walk the visual tree by objectName, while
 * settle() runs the event loop until a frame is swapped, so that later checks see the result of
 * the input before them.
 */
#include "support/qml_fixture.h"
#include "support/selectors.h"

#include "core/l10n/l10n.h"
#include "core/qml_bridge.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "kit/fonts.h"
#include "support/qml_warnings.h"
#include "support/test_support.h"

#include "fakes/memory_preferences.h"

#include "core/router.h"

#include <QFile>
#include <QHash>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace norva::test {

// Turns the module's URL of each stood-in screen into that of a page written
// for it into a folder of its own.
class StandInPages : public QQmlAbstractUrlInterceptor {
public:
    explicit StandInPages(const QStringList &screens)
    {
        for (const QString &screen : screens) {
            const QString path = m_folder.filePath(screen + QStringLiteral(".qml"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(page(screen).toUtf8()) < 0)
                qFatal("the stand-in page for %s could not be written", qPrintable(screen));
            // The key is the path part of a URL: "HomeScreen" is stored as
            // "/Norva/Screens/HomeScreen.qml", which is what path() gives for
            // "qrc:/Norva/Screens/HomeScreen.qml".
            m_pages.insert(QStringLiteral("/Norva/Screens/%1.qml").arg(screen), QUrl::fromLocalFile(path));
        }
    }

    QUrl intercept(const QUrl &url, DataType type) override
    {
        if (type != QmlFile || url.scheme() != QLatin1String("qrc"))
            return url;
        return m_pages.value(url.path(), url);
    }

private:
    static QString page(const QString &screen)
    {
        // The single arg() call replaces both places marked %1, the screen property and the title.
        return QStringLiteral("import QtQuick\n"
                              "import Norva.Kit\n"
                              "Rectangle {\n"
                              "    objectName: \"standInPage\"\n"
                              "    readonly property string screen: \"%1\"\n"
                              "    color: NorvaColors.background\n"
                              "    NorvaText {\n"
                              "        objectName: \"standInTitle\"\n"
                              "        anchors.centerIn: parent\n"
                              "        text: \"%1\"\n"
                              "        textStyle: NorvaTypography.headline\n"
                              "    }\n"
                              "}\n")
            .arg(screen);
    }

    // Deleted with its files when this object goes, so the object must live as long as the engine
    // may load a page.
    QTemporaryDir m_folder;
    QHash<QString, QUrl> m_pages;
};

QStringList screensOtherThan(const std::vector<AppRoute> &routes, const QStringList &kept)
{
    QStringList screens;
    for (const AppRoute &route : routes) {
        // Several routes may share a screen: routes to A, B and A with B kept give just A, in
        // route order.
        if (!kept.contains(route.screen) && !screens.contains(route.screen))
            screens.append(route.screen);
    }
    return screens;
}

bool waitForFrame(QQuickWindow *window, std::chrono::milliseconds timeout)
{
    QCoreApplication::processEvents();
    // A window that is not exposed draws nothing, so this fails at once instead of using up the
    // timeout.
    if (!window || !window->isExposed())
        return false;
    // The spy must listen before update() asks for a frame. That request is needed because an
    // unchanged scene would otherwise swap none.
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    window->update();
    return QTest::qWaitFor([&]() { return !frames.isEmpty(); }, int(timeout.count()));
}

QmlFixture::QmlFixture(const QString &locale) : QmlFixture(std::vector<Override>{}, locale) {}

QmlFixture::QmlFixture(std::vector<Override> overrides, const QString &locale)
{
    registerAppFonts();
    auto store = fakes::memorySettings();
    const QList<LocaleId> locales{LocaleId::parse(locale)};
    std::vector<Override> all{
        settingsStoreProvider.overrideWithValue(store),
        platformLocalesProvider.overrideWithValue([locales]() { return locales; }),
    };
    // A later override of the same provider replaces the earlier one.
    for (Override &extra : overrides) {
        // An override of settingsStoreProvider removes the default one first, so the list still
        // has two entries. The comparison reads `extra`, so it has to come before the move.
        std::erase_if(all, [&](const Override &o) { return o.provider == extra.provider; });
        all.push_back(std::move(extra));
    }
    m_container = std::make_unique<ProviderContainer>(std::move(all));
    makeWindow(m_container.get());
}

// m_container stays empty here, so the destructor leaves the caller's container alone.
QmlFixture::QmlFixture(ProviderContainer &container)
{
    registerAppFonts();
    makeWindow(&container);
}

void QmlFixture::makeWindow(ProviderContainer *container)
{
    failOnQmlWarnings();
    m_used = container;
    // Set before the engine exists, so that QML singletons find the container whenever the engine
    // creates them.
    setQmlContainer(container);
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(430, 860);
    m_window->setColor(QColor(0x09, 0x03, 0x11));
    m_window->show();
}

void QmlFixture::standIn(const QStringList &screens)
{
    // The engine keeps a plain pointer to its interceptor, so the old one is taken out before the
    // assignment below destroys it.
    if (m_standIns)
        m_engine->removeUrlInterceptor(m_standIns.get());
    m_standIns = std::make_unique<StandInPages>(screens);
    m_engine->addUrlInterceptor(m_standIns.get());
}

QmlFixture::~QmlFixture()
{
    // The order matters: items go before their window and engine, and the container goes last,
    // after QML has let go of it. The QPointer is null if the view is already gone, which makes
    // this delete harmless.
    delete m_root.data();
    m_window.reset();
    m_engine.reset();
    setQmlContainer(nullptr);
    m_container.reset();
}

QQuickItem *QmlFixture::adopt(QObject *object, const QString &what)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        qWarning().noquote() << "not an item:" << what;
        return nullptr;
    }
    // The old view goes only once the new one has been created, so a load that fails leaves the
    // old one in place.
    delete m_root.data();
    m_root = item;
    // The visual parent makes the item draw; the QObject parent set next makes the content item
    // own it.
    item->setParentItem(m_window->contentItem());
    item->setParent(m_window->contentItem());
    // A view without a size of its own gets the window's, 430 by 860 unless resized. It is
    // assigned once and does not follow later resizes.
    if (item->width() <= 0)
        item->setWidth(m_window->width());
    if (item->height() <= 0)
        item->setHeight(m_window->height());
    settle();
    return item;
}

QQuickItem *QmlFixture::load(const QString &body)
{
    QQmlComponent component(m_engine.get());
    component.setData(("import QtQuick\nimport Norva\nimport Norva.Kit\nimport Norva.Screens\n" + body).toUtf8(),
                      QUrl(QStringLiteral("file:///test.qml")));
    QObject *object = component.create();
    if (!object) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    return adopt(object, body.left(60));
}

QQuickItem *QmlFixture::loadFile(const QString &path)
{
    QQmlComponent component(m_engine.get(), QUrl::fromLocalFile(path));
    QObject *object = component.create();
    if (!object) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    return adopt(object, path);
}

QImage QmlFixture::grab()
{
    settle();
    return m_window->grabWindow();
}

QQuickItem *QmlFixture::findIn(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    // Depth first, parent before children: with duplicate names the outermost item on the earliest
    // branch wins.
    if (item->objectName() == name)
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *QmlFixture::find(const QString &name) const
{
    return findIn(m_window->contentItem(), name);
}

void QmlFixture::settle()
{
    if (!waitForFrame(m_window.get()))
        qWarning() << "the window drew no frame";
}

void QmlFixture::clickAt(QQuickItem *item, QPointF local)
{
    // A negative x stands for the centre, whatever y is: an item of 100 by 40 is clicked at (50,
    // 20).
    if (local.x() < 0)
        local = QPointF(item->width() / 2, item->height() / 2);
    const QPoint point = item->mapToScene(local).toPoint();
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, point);
    QCoreApplication::processEvents();
}

bool QmlFixture::waitShown(const QString &name, std::chrono::milliseconds timeout) const
{
    // Each try searches the tree again, so an item created during the wait is found.
    return QTest::qWaitFor([&]() { return shown(name); }, int(timeout.count()));
}

bool QmlFixture::shown(const QString &name) const
{
    const QQuickItem *item = find(name);
    return item && item->isVisible();
}

QString QmlFixture::text(const QString &name) const
{
    const QQuickItem *item = find(name);
    // An item that has no "text" property gives an empty string, unlike a missing item.
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

bool QmlFixture::click(const QString &name, std::chrono::milliseconds timeout)
{
    // The control the last step asked for (a page the router opens, a
    // dialog on its way) may be shown some turns of the loop later.
    if (!waitShown(name, timeout)) {
        qWarning().noquote() << "nothing visible to click:" << name;
        return false;
    }
    clickAt(find(name));
    settle();
    return true;
}

void QmlFixture::key(Qt::Key key, int times, Qt::KeyboardModifiers modifiers)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(m_window.get(), key, modifiers);
    settle();
}

void QmlFixture::type(const QString &text)
{
    // QTest has no keyClicks() for a QWindow: one key click per character.
    for (const QChar c : text)
        QTest::keyClick(m_window.get(), c.toLatin1());
    settle();
}

int QmlFixture::dialogs() const
{
    const QQuickItem *host = find(sel::kit::dialogHost);
    return host ? host->property("count").toInt() : -1;
}

bool QmlFixture::waitForDialogs(int count, std::chrono::milliseconds timeout)
{
    const bool reached = QTest::qWaitFor([&]() { return dialogs() == count; }, int(timeout.count()));
    settle();
    // Counted again because a dialog may open or close while settle() runs the event loop.
    return reached && dialogs() == count;
}

} // namespace norva::test
