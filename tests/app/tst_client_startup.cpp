// Start-up reads the access key from the protected store before the client
// environment and hands both to the provider container.

#include "app/client.h"
#include "backend/access_key_store.h"
#include "core/app_logger.h"
#include "core/l10n/l10n.h"
#include "core/provider.h"
#include "core/startup_providers.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "shell/router_provider.h"
#include "support/qml_warnings.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

using namespace norva;

class TestClientStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tray icon file goes to the test's own cache folder.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        norva::test::failOnQmlWarnings();
    }

    void accessKeyIsLoadedAtStart_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("stored key") << true << false << true;
        QTest::newRow("no key") << false << false << false;
        QTest::newRow("unreadable store starts signed out") << true << true << false;
    }
    void accessKeyIsLoadedAtStart()
    {
        QFETCH(bool, stored);
        QFETCH(bool, readFails);
        QFETCH(bool, signedIn);
        auto secure = std::make_shared<fakes::MemorySecureStore>();
        if (stored)
            secure->values.insert(QStringLiteral("access_key"), QStringLiteral("key-1"));
        secure->failReads = readFails;
        Client::Options options;
        options.preferences = std::make_shared<fakes::MemoryPreferences>();
        options.secureStore = secure;
        Client client(options);
        test::runTask(client.start());
        ProviderContainer &container = *client.container();
        QCOMPARE(container.read(secureStoreProvider), std::static_pointer_cast<SecureStore>(secure));
        const auto keys = container.read(accessKeyStoreProvider);
        QCOMPARE(keys->isSignedIn(), signedIn);
        QCOMPARE(keys->secureStore(), std::static_pointer_cast<SecureStore>(secure));
        QCOMPARE(secure->reads, 1);
    }

    // The device id is declared sensitive: no log line shows it, neither
    // one that waited for the logger since launch nor one logged after.
    void theDeviceIdNeverReachesTheLog()
    {
        const QString id = QStringLiteral("dev-id-42");
        LogMessageRouter router;
        qInfo().noquote() << "before start:" << id;
        OrderedJson stored = OrderedJson::object();
        stored["device_id_fallback_uuid"] = id.toStdString();
        Client::Options options;
        options.preferences = std::make_shared<fakes::MemoryPreferences>(stored);
        options.secureStore = std::make_shared<fakes::MemorySecureStore>();
        options.logRouter = &router;
        Client client(options);
        test::runTask(client.start());
        QCOMPARE(client.container()->read(clientEnvironmentProvider).deviceId, id);
        qInfo().noquote() << "after start:" << id;
        int lines = 0;
        for (const LogEntry &entry : client.container()->read(appLoggerProvider)->history()) {
            QVERIFY2(!entry.message.contains(id), qPrintable(entry.message));
            lines += entry.message.startsWith(QLatin1String("before start:"))
                     || entry.message.startsWith(QLatin1String("after start:"));
        }
        QCOMPARE(lines, 2);
    }

    // The window's first frame is the splash: while the stores are read
    // the window stays hidden (no placeholder frame first), and it shows
    // with the router's view in it.
    void theFirstFrameIsTheSplash()
    {
        Client::Options options;
        options.preferences = std::make_shared<fakes::MemoryPreferences>();
        auto secure = std::make_shared<fakes::MemorySecureStore>();
        secure->gate = SharedCompletion<>();
        options.secureStore = secure;
        options.placeholderAfter = std::chrono::hours(1);
        Client client(options);
        QCoro::Task<> started = client.start();
        QVERIFY(client.window());
        QStringList frames; // what the window's content was at each frame
        connect(client.window(), &QQuickWindow::frameSwapped, this, [&]() {
            auto *content = client.window()->findChild<QObject *>(QStringLiteral("rootContent"));
            auto *item = content ? content->property("item").value<QQuickItem *>() : nullptr;
            frames.append(item ? item->objectName() : QStringLiteral("none"));
        });
        // Long enough for a window shown at once to draw.
        QVERIFY2(!QTest::qWaitFor([&]() { return !frames.isEmpty(); }, 2000), qPrintable(frames.join(u',')));
        QVERIFY(!client.window()->isVisible());

        secure->gate->complete();
        test::runTask(std::move(started));
        QTRY_VERIFY(!frames.isEmpty());
        QCOMPARE(frames.first(), QStringLiteral("routerView"));
        QCOMPARE(client.container()->read(routerProvider)->location(), QStringLiteral("/splash"));
    }

    // A slow store does not leave the user without a window: after a while
    // it shows with the placeholder until the router's view comes.
    void aSlowStartShowsThePlaceholder()
    {
        Client::Options options;
        options.preferences = std::make_shared<fakes::MemoryPreferences>();
        auto secure = std::make_shared<fakes::MemorySecureStore>();
        secure->gate = SharedCompletion<>();
        options.secureStore = secure;
        options.placeholderAfter = std::chrono::milliseconds(1);
        Client client(options);
        QCoro::Task<> started = client.start();
        QTRY_VERIFY(client.window()->isVisible());
        auto *content = client.window()->findChild<QObject *>(QStringLiteral("rootContent"));
        QCOMPARE(content->property("item").value<QQuickItem *>()->objectName(), QStringLiteral("placeholderSplash"));
        secure->gate->complete();
        test::runTask(std::move(started));
        QCOMPARE(content->property("item").value<QQuickItem *>()->objectName(), QStringLiteral("routerView"));
    }

    // A failed start-up tells the user in the language they chose, not in
    // the English of the developer's detail.
    void startFailureSpeaksTheChosenLanguage_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("de") << "de";
        QTest::newRow("ru") << "ru";
        QTest::newRow("zh") << "zh";
    }
    void startFailureSpeaksTheChosenLanguage()
    {
        QFETCH(QString, chosen);
        OrderedJson stored = OrderedJson::object();
        stored["locale_override"] = chosen.toStdString();
        auto preferences = std::make_shared<fakes::MemoryPreferences>(stored);
        // The device id cannot be saved: start-up fails after the settings loaded.
        preferences->failSaves = true;
        Client::Options options;
        options.preferences = preferences;
        options.secureStore = std::make_shared<fakes::MemorySecureStore>();
        Client client(options);
        QVERIFY_THROWS_EXCEPTION(std::exception, test::runTask(client.start()));
        const AppL10n &table = lookupAppL10n(LocaleId{chosen, {}, {}});
        QCOMPARE(client.startFailureMessage(), table.couldNotStartApp());
        QVERIFY(!client.startFailureMessage().contains(QStringLiteral("device id")));
    }

    // The window's content is the router's view, starting at "/splash".
    void windowShowsTheRouterAtSplash()
    {
        Client::Options options;
        options.preferences = std::make_shared<fakes::MemoryPreferences>();
        options.secureStore = std::make_shared<fakes::MemorySecureStore>();
        Client client(options);
        test::runTask(client.start());
        QCOMPARE(client.container()->read(routerProvider)->location(), QStringLiteral("/splash"));
        auto *content = client.window()->findChild<QObject *>(QStringLiteral("rootContent"));
        QVERIFY(content);
        auto *view = content->property("item").value<QQuickItem *>();
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("routerView"));
    }
};

NORVA_TEST_MAIN(TestClientStartup)
#include "tst_client_startup.moc"
