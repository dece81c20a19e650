// The access-key store: start-up read, the event sequences of save, commit
// and sign-out, failures of the protected store, the masked key.

#include "backend/access_key_store.h"
#include "core/startup_providers.h"
#include "fakes/memory_secure_store.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace norva;
using fakes::MemorySecureStore;

namespace {
QString describe(const std::optional<QString> &key)
{
    // "-" stands for no key, as in the data columns below. An empty key prints as empty text and
    // so stays distinct from a missing one.
    return key ? *key : QStringLiteral("-");
}

// Runs "op[:arg]" steps; a step that fails records "!" in the trace.
QStringList runScript(AccessKeyStore &store, MemorySecureStore &secure, const QStringList &script)
{
    // Each step is awaited before the next begins, and a failed step does not stop the script. The
    // trace grows on failures alone, so a script without any returns an empty list.
    QStringList trace;
    for (const QString &step : script) {
        const QString op = step.section(QLatin1Char(':'), 0, 0);
        // Takes everything after the first colon: "pending:p" gives the step "pending" with "p",
        // and "commit" gives an empty argument.
        const QString arg = step.section(QLatin1Char(':'), 1);
        try {
            if (op == QLatin1String("save"))
                test::runTask(store.saveAccessKey(arg));
            else if (op == QLatin1String("commit"))
                test::runTask(store.commitPendingKey());
            else if (op == QLatin1String("signout"))
                test::runTask(store.signOut());
            else if (op == QLatin1String("pending"))
                store.setPendingKey(arg);
            else if (op == QLatin1String("clear"))
                store.clearPendingKey();
            else if (op == QLatin1String("failwrites"))
                secure.failWrites = true;
            else if (op == QLatin1String("faildeletes"))
                secure.failDeletes = true;
            else
                qFatal("unknown step");
        } catch (const SecureStoreError &) {
            // Store failures are the one kind caught here. Another exception leaves the script and
            // fails the test. A failure switch stays on for the rest of the script once a step has
            // set it.
            trace << QStringLiteral("!");
        }
    }
    return trace;
}
} // namespace

class TestAccessKeyStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadAtStart_data()
    {
        QTest::addColumn<QString>("stored"); // "-" for none
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("stored key") << "k1" << false << true;
        QTest::newRow("nothing stored") << "-" << false << false;
        // Signed in means that a key exists, not that it has characters, so a test for an empty
        // string would get this row wrong.
        QTest::newRow("empty key is a key") << "" << false << true;
        // The key is there but cannot be read. The start goes on signed out instead of failing.
        QTest::newRow("unreadable store") << "k1" << true << false;
    }
    void loadAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(bool, readFails);
        QFETCH(bool, signedIn);
        auto secure = std::make_shared<MemorySecureStore>();
        if (stored != QLatin1String("-"))
            secure->values.insert(QStringLiteral("access_key"), stored);
        // Set after the insert, so the unreadable row still has a key behind the failing read, and
        // the checks below can show that it survives.
        secure->failReads = readFails;
        const auto store = test::runTask(loadAccessKeyAtStart(secure));
        QCOMPARE(store->isSignedIn(), signedIn);
        QCOMPARE(store->pendingKey(), std::nullopt);
        QCOMPARE(store->secureStore(), std::static_pointer_cast<SecureStore>(secure));
        // An unreadable store is left alone: the stored key is not touched.
        QCOMPARE(secure->values.value(QStringLiteral("access_key"), QStringLiteral("-")), stored);
        // Start-up reads and does nothing else. A delete after a failed read would lose a key that
        // may be readable at the next start.
        QCOMPARE(secure->writes + secure->deletes, 0);
    }

    void eventSequences_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("events");   // emitted signedInChanges values
        QTest::addColumn<QString>("failures"); // "!" per failed step
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("stored");
        // The key in use is the pending one if there is one, and otherwise the current one.
        QTest::addColumn<QString>("inUse");

        QTest::newRow("save while signed out") << "-" << QStringList{"save:k1"} << "1"
                                               << ""
                                               << "k1"
                                               << "-"
                                               << "k1"
                                               << "k1";
        // Each successful save emits, even when the user was signed in already, so a listener must
        // expect "1" twice in a row.
        QTest::newRow("save replaces and emits again") << "k1" << QStringList{"save:k2"} << "1"
                                                       << ""
                                                       << "k2"
                                                       << "-"
                                                       << "k2"
                                                       << "k2";
        // A pending key is held in memory alone. The stored and current keys stay k1 and nothing
        // is emitted, but requests would already use p.
        QTest::newRow("pending over a signed-in key") << "k1" << QStringList{"pending:p"} << ""
                                                      << ""
                                                      << "k1"
                                                      << "p"
                                                      << "k1"
                                                      << "p";
        QTest::newRow("pending then clear") << "k1" << QStringList{"pending:p", "clear"} << ""
                                            << ""
                                            << "k1"
                                            << "-"
                                            << "k1"
                                            << "k1";
        // The commit moves the key: p is written to the store and becomes current, the pending
        // slot empties, and one event follows.
        QTest::newRow("commit pending") << "-" << QStringList{"pending:p", "commit"} << "1"
                                        << ""
                                        << "p"
                                        << "-"
                                        << "p"
                                        << "p";
        // With nothing pending, a commit leaves the stored key alone, emits nothing and is no
        // failure.
        QTest::newRow("commit without pending") << "k1" << QStringList{"commit"} << ""
                                                << ""
                                                << "k1"
                                                << "-"
                                                << "k1"
                                                << "k1";
        QTest::newRow("save drops pending") << "-" << QStringList{"pending:p", "save:k"} << "1"
                                            << ""
                                            << "k"
                                            << "-"
                                            << "k"
                                            << "k";
        // The second sign-out finds no key and still emits, hence "00". Listeners cannot take an
        // event as proof that the state changed.
        QTest::newRow("sign out twice") << "k1" << QStringList{"signout", "signout"} << "00"
                                        << ""
                                        << "-"
                                        << "-"
                                        << "-"
                                        << "-";
        QTest::newRow("sign out clears pending") << "k1" << QStringList{"pending:p", "signout"} << "0"
                                                 << ""
                                                 << "-"
                                                 << "-"
                                                 << "-"
                                                 << "-";
        // The pending key survives as well, so a save may drop it and emit only after the write
        // has succeeded. Doing either earlier would lose p here.
        QTest::newRow("failed save changes nothing") << "k1" << QStringList{"pending:p", "failwrites", "save:k2"} << ""
                                                     << "!"
                                                     << "k1"
                                                     << "p"
                                                     << "k1"
                                                     << "p";
        QTest::newRow("failed commit keeps pending") << "-" << QStringList{"pending:p", "failwrites", "commit"} << ""
                                                     << "!"
                                                     << "-"
                                                     << "p"
                                                     << "-"
                                                     << "p";
        // The delete comes before the change in memory. If it fails, the user stays signed in with
        // k1, and memory and store still agree.
        QTest::newRow("failed sign-out keeps key") << "k1" << QStringList{"faildeletes", "signout"} << ""
                                                   << "!"
                                                   << "k1"
                                                   << "-"
                                                   << "k1"
                                                   << "k1";
    }
    void eventSequences()
    {
        QFETCH(QString, initial);
        QFETCH(QStringList, script);
        QFETCH(QString, events);
        QFETCH(QString, failures);
        QFETCH(QString, current);
        QFETCH(QString, pending);
        QFETCH(QString, stored);
        QFETCH(QString, inUse);

        auto secure = std::make_shared<MemorySecureStore>();
        std::optional<QString> initialKey;
        if (initial != QLatin1String("-")) {
            initialKey = initial;
            // The store object takes its first key as an argument, so the test puts the same key
            // in both places to start from a consistent state.
            secure->values.insert(QStringLiteral("access_key"), initial);
        }
        AccessKeyStore store(secure, initialKey);
        QString emitted;
        // Connected before the script runs, so no event is missed. Each event adds one character,
        // which lets a single string check both number and order.
        connect(&store, &AccessKeyStore::signedInChanges, this,
                [&](bool signedIn) { emitted += signedIn ? QLatin1Char('1') : QLatin1Char('0'); });

        // Joining the trace gives one "!" for each failed step, without saying which step it was.
        QCOMPARE(runScript(store, *secure, script).join(QString()), failures);
        QCOMPARE(emitted, events);
        QCOMPARE(describe(store.currentKey()), current);
        QCOMPARE(describe(store.pendingKey()), pending);
        QCOMPARE(secure->values.value(QStringLiteral("access_key"), QStringLiteral("-")), stored);
        QCOMPARE(describe(store.keyInUse()), inUse);
        // Follows the current key alone. In the row where the commit fails, p is pending and in
        // use, yet the user does not count as signed in.
        QCOMPARE(store.isSignedIn(), current != QLatin1String("-"));
    }

    void overlappingOperationsEndWithTheLastToFinish()
    {
        auto secure = std::make_shared<MemorySecureStore>();
        AccessKeyStore store(secure, QStringLiteral("k1"));
        QSignalSpy spy(&store, &AccessKeyStore::signedInChanges);
        // The gate holds back the store's operations until it is completed, so the save and the
        // sign-out below are both under way at once.
        secure->gate = SharedCompletion<>();
        auto save = store.saveAccessKey(QStringLiteral("k2"));
        auto signOut = store.signOut();
        QCOMPARE(store.currentKey(), QStringLiteral("k1")); // nothing changes before the store finishes
        QCOMPARE(spy.count(), 0);
        // Opens the gate for both operations, which then finish in the order they were started.
        secure->gate->complete();
        test::runTask(std::move(save));
        test::runTask(std::move(signOut));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        // The save reports first and the sign-out last, so the user ends signed out. Each
        // operation applies its own result as it finishes, and neither cancels the other.
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        QVERIFY(!store.isSignedIn());
    }

    void maskedKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("masked");
        // The last four characters stay visible behind four dots. The number of dots does not
        // depend on the length, so the masked text does not tell how long the key is.
        QTest::newRow("eight characters") << "abcd1234"
                                          << "••••1234";
        // A key of four characters or fewer is shown whole after the dots.
        QTest::newRow("three characters") << "abc"
                                          << "••••abc";
        QTest::newRow("four characters") << "abcd"
                                         << "••••abcd";
        // Blanks are trimmed before the last four are taken: "abcdef12" remains and gives "ef12".
        // Without the trim the visible part would end in blanks.
        QTest::newRow("surrounding blanks") << "  abcdef12  "
                                            << "••••ef12";
        // Nothing is left after trimming, so the result is no masked key at all and not bare dots.
        QTest::newRow("only blanks") << "   "
                                     << "-";
        QTest::newRow("none") << "-"
                              << "-";
    }
    void maskedKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, masked);
        QCOMPARE(describe(maskAccessKey(key == QLatin1String("-") ? std::nullopt : std::optional<QString>(key))),
                 masked);
    }

    void providersFollowTheStore()
    {
        auto secure = std::make_shared<MemorySecureStore>();
        auto store = std::make_shared<AccessKeyStore>(secure, QStringLiteral("committed1"));
        ProviderContainer container({accessKeyStoreProvider.overrideWithValue(store)});
        QCOMPARE(container.read(maskedAccessKeyProvider), QStringLiteral("••••ted1"));
        std::vector<std::optional<QString>> seen;
        // The subscription is kept in a variable so that listening goes on until the end of the
        // test.
        auto subscription = container.listen(maskedAccessKeyProvider,
                                             [&](std::optional<QString> v) { seen.push_back(v); });
        store->setPendingKey(QStringLiteral("pendingKey9"));
        // The mask follows the key in use, so a pending key shows at once, before any commit:
        // "pendingKey9" ends in "Key9".
        QCOMPARE(container.read(maskedAccessKeyProvider), QStringLiteral("••••Key9"));
        test::runTask(requestSignOut(container));
        QCOMPARE(container.read(maskedAccessKeyProvider), std::nullopt);
        // Two changes were reported, the pending key's mask and then none. The value that was
        // there when listening began is not reported.
        QCOMPARE(seen.size(), size_t(2));
        QCOMPARE(secure->deletes, 1);
        // The controller must work on the overridden store. With a store of its own, signing in or
        // out there would not reach the masked key.
        QCOMPARE(container.read(authControllerProvider).store(), store);
    }
};

NORVA_TEST_GUILESS_MAIN(TestAccessKeyStore)
#include "tst_access_key_store.moc"
