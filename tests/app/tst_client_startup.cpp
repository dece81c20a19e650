// Start-up reads the access key from the protected store before the client
// environment and hands both to the provider container.

#include "app/client.h"
#include "backend/access_key_store.h"
#include "backend/router_provider.h"
#include "core/l10n/l10n.h"
#include "core/provider.h"
#include "core/startup_providers.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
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
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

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

QTEST_MAIN(TestClientStartup)
#include "tst_client_startup.moc"
