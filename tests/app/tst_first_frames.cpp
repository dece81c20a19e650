// The window's first frames need no Qt Quick Templates: the caption buttons,
// the strip's popup and the dialog and toast hosts (all built on the
// templates) are made after the splash has drawn, so the templates module's
// plugin and library are not loaded before then (a start-up cost that the
// first frame would otherwise wait for). Its own process: nothing else in
// it may have loaded the module first.

#include "app/client.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

using namespace norva;

namespace {

// Whether the templates library is mapped into this process.
bool templatesLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("libQt6QuickTemplates2");
}

} // namespace

class TestFirstFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!QFile::exists(QStringLiteral("/proc/self/maps")))
            QSKIP("this system has no /proc/self/maps to read the loaded libraries from");
        QVERIFY2(!templatesLoaded(), "the test executable itself loaded the templates library");
    }

    void theFirstFramesLoadNoTemplates()
    {
        Client::Options options;
        options.preferences = std::make_shared<fakes::MemoryPreferences>();
        options.secureStore = std::make_shared<fakes::MemorySecureStore>();
        // However slow the first frame is, the hosts wait for it.
        options.overlaysAfter = std::chrono::hours(1);
        Client client(options);
        QCoro::Task<> started = client.start();
        QVERIFY(client.window());
        int frames = 0;
        bool loadedAtFirstFrame = true;
        connect(client.window(), &QQuickWindow::frameSwapped, this, [&]() {
            if (frames++ == 0)
                loadedAtFirstFrame = templatesLoaded();
        });
        test::runTask(std::move(started));
        QTRY_VERIFY(frames > 0);
        QVERIFY2(!loadedAtFirstFrame, "the templates library was loaded before the window's first frame");

        // Then the caption buttons and the hosts come, with the templates.
        QTRY_VERIFY_WITH_TIMEOUT(client.window()->findChild<QQuickItem *>(QStringLiteral("desktop-chrome-minimize")),
                                 20000);
        auto *hosts = client.window()->findChild<QObject *>(QStringLiteral("overlayHosts"));
        QVERIFY(hosts);
        QTRY_VERIFY_WITH_TIMEOUT(hosts->property("item").value<QQuickItem *>(), 20000);
        QVERIFY(templatesLoaded());
    }
};

NORVA_TEST_MAIN(TestFirstFrames)
#include "tst_first_frames.moc"
