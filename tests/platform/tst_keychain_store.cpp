// The protected store over a real Secret Service: a private session bus with
// gnome-keyring (scripts/with-private-keyring.sh starts both for CTest).

#include "platform/secure_store.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QTest>
#include <QUuid>

using namespace norva;

class TestKeychainStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesReadsAndDeletes()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus: run through scripts/with-private-keyring.sh");
        const auto store = createSecureStore();
        // A key of our own, so a developer's real entry is never touched.
        const QString key = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QCOMPARE(test::runTask(store->read(key)), std::nullopt);
        const QString value = QStringLiteral("k\u00e9y with spaces and \u4e2d");
        test::runTask(store->write(key, value));
        QCOMPARE(test::runTask(store->read(key)), value);
        test::runTask(store->write(key, QString()));
        QCOMPARE(test::runTask(store->read(key)), QString());
        test::runTask(store->remove(key));
        QCOMPARE(test::runTask(store->read(key)), std::nullopt);
        test::runTask(store->remove(key)); // deleting an absent entry succeeds
    }
};

NORVA_TEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychain_store.moc"
