// The subscription profile against a scripted HTTPS backend on loopback: the
// expired and unavailable flags and the account summary through the first
// load, each outcome, a reload after an invalidation and a reload after a new
// API client; the sign-out on a rejected key.

#include "backend/access_key_store.h"
#include "backend/subscription_profile.h"
#include "core/startup_providers.h"
#include "fakes/memory_secure_store.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_api_client.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QTest>

using namespace norva;
using namespace std::chrono_literals;
using fakes::ScriptedHttpServer;
using fakes::ScriptedReply;

namespace {

// Loads the subscription profile from local scripted servers under a fixed clock and checks the
// flags, the account summary and the stored key that follow from it. A test builds a ProfileRig,
// scripts the replies and calls follow(), then usually changes one thing: the key, the backend or
// the validity of the loaded profile. Replies have to be scripted before the load that should
// receive them. Some values are read before the event loop runs again, to catch the state in the
// middle of a reload; others are read after waitForLoad().
const QString kProfilePath = QStringLiteral("/api/v1/public/subscription/profile");
// The clock override returns this same moment, so remaining times are exact and need no tolerance.
// UTC keeps them independent of the machine's time zone.
const QDateTime kProfileNow = QDateTime(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);

// Which of two backends the API client talks to.
class HostSwitch : public QObject {
    Q_OBJECT
    Q_PROPERTY(int which READ which NOTIFY changed)
public:
    int which() const { return m_which; }
    void flip()
    {
        // Alternates between 0 and 1, the indexes of the rig's two servers. The value is set
        // before the signal goes out, so a listener that reads which() gets the new one.
        m_which = 1 - m_which;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();

private:
    int m_which = 0;
};

// The API override in ProfileRig watches this, which is how a flip() puts a new client in place.
const NotifierProvider<HostSwitch> hostSwitchProvider("hostSwitchProvider",
                                                      [](Ref) { return std::make_unique<HostSwitch>(); });

// A reply for `outcome`: "+3600" / "0" / "-60" (a profile expiring that many
// seconds from now), "402", "401", "500", "network".
ScriptedReply replyFor(const QString &outcome)
{
    if (outcome == QLatin1String("network")) {
        // The connection is closed without an answer, so the client meets a transport failure and
        // not an HTTP status.
        ScriptedReply reply;
        reply.closeWithoutReply = true;
        return reply;
    }
    // A sign, or a plain 0, marks an expiry offset, and anything else is taken as a status. The
    // plus therefore matters: "+402" would be a profile with 402 seconds left, "402" an error
    // reply.
    if (!outcome.startsWith(QLatin1Char('+')) && !outcome.startsWith(QLatin1Char('-')) && outcome != QLatin1String("0"))
        return ScriptedReply::withStatus(outcome.toInt());
    // toInt() accepts the sign, so "-60" gives 11:59:00 and "+3600" gives 13:00:00 on the day of
    // kProfileNow. The ISO text below holds whole seconds, which is enough to carry these offsets
    // exactly.
    const QDateTime expiry = kProfileNow.addSecs(outcome.toInt());
    return ScriptedReply::envelope(
        QStringLiteral(R"({"expiration_at":"%1","name":"Pro","profile_url":"https://pay.example/r"})")
            .arg(expiry.toString(Qt::ISODate))
            .toUtf8());
}

// Member order matters, since destruction runs backwards: the subscriptions go first, then the
// container, and the servers last. The container holds a pointer into the servers array, so the
// rig must not be copied or moved after construction.
struct ProfileRig {
    ScriptedHttpServer servers[2];
    std::shared_ptr<fakes::MemorySecureStore> secure = std::make_shared<fakes::MemorySecureStore>();
    // The rig starts signed in with key-1. The secure store stays reachable beside it, so that a
    // test can count the deletions a sign-out makes.
    std::shared_ptr<AccessKeyStore> keys = std::make_shared<AccessKeyStore>(secure, QStringLiteral("key-1"));
    std::unique_ptr<ProviderContainer> container;
    std::vector<Subscription> follows;

    ProfileRig()
    {
        ScriptedHttpServer *backends = servers;
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            accessKeyStoreProvider.overrideWithValue(keys),
            accountClockProvider.overrideWithValue([]() { return kProfileNow; }),
            accountApiProvider.overrideWith([backends](Ref ref) {
                // watch() ties the client to the switch: after a flip() this runs again and picks
                // the other server. With a plain read() the API would stay on the first one.
                return AccountApi(fakes::testApiClientFor(backends[ref.watch(hostSwitchProvider)->which()]));
            }),
        });
    }
    // Follows the profile and its derived values, as the shell does.
    void follow()
    {
        // The callbacks are empty because the tests read the values themselves; listening keeps
        // the providers followed through every change.
        follows.push_back(container->listen(subscriptionProfileProvider, [](const auto &) {}));
        follows.push_back(container->listen(subscriptionExpiredProvider, [](bool) {}));
        follows.push_back(container->listen(profileUnavailableProvider, [](bool) {}));
        follows.push_back(container->listen(accountSummaryProvider, [](const AccountSummary &) {}));
    }
    // False (the caller's check stops the test) while it still loads.
    [[nodiscard]] bool waitForLoad()
    {
        // Runs the event loop until the profile has settled, for at most 15 seconds. An error ends
        // the wait just as a profile does. A reload counts as loading, so call this after the
        // change that starts one; called before it, the old result satisfies the wait at once.
        return QTest::qWaitFor([&]() { return !container->read(subscriptionProfileProvider).isLoading(); }, 15000);
    }
    int profileRequests(int server) const
    {
        int count = 0;
        for (const auto &request : servers[server].requests())
            count += request.path == kProfilePath ? 1 : 0;
        return count;
    }
};

} // namespace

// Each test run builds its own ProfileRig, so no key, scripted reply or loaded profile carries
// over from one row to the next.
class TestSubscriptionProfile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flagsAndSummary_data()
    {
        QTest::addColumn<QString>("stage"); // first, loaded, invalidated, newClient, reloaded
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<qint64>("remainingMs"); // -1: none
        // Nothing has been answered yet, so neither flag may be raised and no remaining time is
        // known.
        QTest::newRow("first load running") << "first"
                                            << "+3600" << false << false << qint64(-1);
        QTest::newRow("active") << "loaded"
                                << "+3600" << false << false << qint64(3'600'000);
        // The boundary belongs to the expired side: with zero time left the summary still reports
        // 0 ms, but the flag is already set.
        QTest::newRow("expiry equal to now") << "loaded"
                                             << "0" << true << false << qint64(0);
        // Once the expiry has passed there is no remaining time, as opposed to a negative one of
        // -60000 ms.
        QTest::newRow("expired by date") << "loaded"
                                         << "-60" << true << false << qint64(-1);
        // A 402 sets the expired flag although no profile, and so no date, came with it.
        QTest::newRow("402") << "loaded"
                             << "402" << true << false << qint64(-1);
        // A rejected key raises neither flag. The sign-out provider is not followed in this test,
        // so the key is still key-1 when the summary is read.
        QTest::newRow("401 rejected key") << "loaded"
                                          << "401" << false << false << qint64(-1);
        // A server error and a lost connection both mean unavailable. They say nothing about the
        // subscription, so expired stays false.
        QTest::newRow("500") << "loaded"
                             << "500" << false << true << qint64(-1);
        QTest::newRow("network failure") << "loaded"
                                         << "network" << false << true << qint64(-1);
        // The next four rows read the values during a reload, when the previous result has to go
        // on showing: an active profile keeps its remaining time, and a failure keeps its flag.
        QTest::newRow("refresh of active keeps it") << "invalidated"
                                                    << "+3600" << false << false << qint64(3'600'000);
        QTest::newRow("refresh of expired keeps the screen") << "invalidated"
                                                             << "-60" << true << false << qint64(-1);
        QTest::newRow("refresh after 402 keeps the screen") << "invalidated"
                                                            << "402" << true << false << qint64(-1);
        QTest::newRow("refresh after 500 keeps the error") << "invalidated"
                                                           << "500" << false << true << qint64(-1);
        // A change of client is stricter than an invalidation: the remaining time disappears while
        // the new load runs. The expired flag survives it, as the next row shows for a 402.
        QTest::newRow("new API client: summary loads") << "newClient"
                                                       << "+3600" << false << false << qint64(-1);
        QTest::newRow("new API client after 402") << "newClient"
                                                  << "402" << true << false << qint64(-1);
        // The first load fails with 500 and the reload receives the standing +7200 reply, so the
        // flag clears and 7200 seconds appear as 7'200'000 ms.
        QTest::newRow("recovered after a refresh") << "reloaded"
                                                   << "500" << false << false << qint64(7'200'000);
    }
    void flagsAndSummary()
    {
        QFETCH(QString, stage);
        QFETCH(QString, outcome);
        QFETCH(bool, expired);
        QFETCH(bool, unavailable);
        QFETCH(qint64, remainingMs);
        ProfileRig rig;
        // A dropped connection is tried again: every call fails that way.
        if (outcome == QLatin1String("network")) {
            rig.servers[0].route(kProfilePath, replyFor(outcome));
        } else {
            // The queued reply serves the first load, and the routed one serves those after it.
            // The two differ on purpose of telling them apart: new data shown too early would read
            // 7'200'000 ms where a row expects something else.
            rig.servers[0].enqueue(kProfilePath, replyFor(outcome));
            rig.servers[0].route(kProfilePath, replyFor(QStringLiteral("+7200")));
        }
        // Reached only after flip(), in the newClient rows.
        rig.servers[1].route(kProfilePath, replyFor(QStringLiteral("+7200")));
        rig.follow();
        if (stage != QLatin1String("first"))
            QVERIFY(rig.waitForLoad());
        // The reload's state is read before the event loop runs again: the
        // new result cannot have arrived yet.
        if (stage == QLatin1String("invalidated") || stage == QLatin1String("reloaded"))
            rig.container->invalidate(subscriptionProfileProvider);
        if (stage == QLatin1String("newClient"))
            rig.container->read(hostSwitchProvider)->flip();
        // Confirms that the load really is under way. Otherwise the checks below could pass on a
        // settled result without testing the state in between.
        if (stage != QLatin1String("loaded") && stage != QLatin1String("reloaded"))
            QVERIFY(rig.container->read(subscriptionProfileProvider).isLoading());
        if (stage == QLatin1String("reloaded"))
            QVERIFY(rig.waitForLoad());

        QCOMPARE(rig.container->read(subscriptionExpiredProvider), expired);
        QCOMPARE(rig.container->read(profileUnavailableProvider), unavailable);
        const AccountSummary summary = rig.container->read(accountSummaryProvider);
        QCOMPARE(summary.accessKey, std::optional<QString>(QStringLiteral("key-1")));
        // The count is in milliseconds. Using -1 for none cannot hide a real value here, because a
        // passed expiry yields no remaining time at all.
        QCOMPARE(summary.remaining ? qint64(summary.remaining->count()) : qint64(-1), remainingMs);
        // The settings card's expired look follows the same rule as the
        // shell, never a mere absence of a remaining time.
        QCOMPARE(summary.expired, expired);
    }

    void summaryShowsThePendingKey()
    {
        ProfileRig rig;
        rig.servers[0].route(kProfilePath, replyFor(QStringLiteral("+60")));
        rig.follow();
        // The summary is read straight after the change, with no wait in between, so it has to
        // follow the key store at once.
        rig.keys->setPendingKey(QStringLiteral("key-2"));
        QCOMPARE(rig.container->read(accountSummaryProvider).accessKey,
                 std::optional<QString>(QStringLiteral("key-2")));
        // Dropping the pending key brings key-1 back, which shows that it had covered the stored
        // key without replacing it.
        rig.keys->clearPendingKey();
        QCOMPARE(rig.container->read(accountSummaryProvider).accessKey,
                 std::optional<QString>(QStringLiteral("key-1")));
    }

    // A rejected key signs out once; the reload that the sign-out causes
    // still carries the old error and must not sign out again.
    void rejectedKeySignsOutOnce()
    {
        ProfileRig rig;
        // Routed and not queued, so the reload after the sign-out is rejected as well and gives a
        // second chance for a wrong sign-out.
        rig.servers[0].route(kProfilePath, replyFor(QStringLiteral("401")));
        rig.follow();
        // Together these two could form a loop: the first signs out on a rejection, the second
        // reloads the profile after a sign-out, and the rejected reload reaches the first again.
        Subscription signOut = rig.container->listen(signOutOnUnauthorizedProvider, [](const auto &) {});
        Subscription refresh = rig.container->listen(refreshProfileOnSignOutProvider, [](const auto &) {});
        QTRY_VERIFY_WITH_TIMEOUT(!rig.keys->isSignedIn(), 15000);
        QVERIFY(rig.waitForLoad());
        // Lets work that is still queued run before the count, so that a second sign-out would
        // show up in deletes.
        test::flushEvents();
        QCOMPARE(rig.secure->deletes, 1);
        // Allows for the first load and one reload. A higher number would mean that sign-out and
        // reload keep setting each other off.
        QVERIFY(rig.profileRequests(0) <= 2);
    }

    // A profile rejected while signed out (the support dialog on the
    // sign-in page loads it) leaves its error on the reload after a sign-in:
    // that stale error is no rejection of the new key.
    void staleRejectionDoesNotSignOutTheNewKey()
    {
        ProfileRig rig;
        // Starts without a key. The container has to be rebuilt after this, because the one made
        // by the constructor still holds the earlier key store.
        rig.keys = std::make_shared<AccessKeyStore>(rig.secure, std::nullopt);
        rig.container = std::make_unique<ProviderContainer>(std::vector<Override>{
            accessKeyStoreProvider.overrideWithValue(rig.keys),
            accountClockProvider.overrideWithValue([]() { return kProfileNow; }),
            accountApiProvider.overrideWith(
                [server = &rig.servers[0]](Ref) { return AccountApi(fakes::testApiClientFor(*server)); }),
        });
        rig.servers[0].route(kProfilePath, replyFor(QStringLiteral("401")));
        rig.follow();
        QVERIFY(rig.waitForLoad());
        QVERIFY(rig.container->read(subscriptionProfileProvider).hasError());

        // Followed only now, when the 401 is already in the profile's state and no key is stored,
        // so the provider meets the old error from the start.
        Subscription signOut = rig.container->listen(signOutOnUnauthorizedProvider, [](const auto &) {});
        // Takes the place of the 401 on this path, so the load made with key-2 succeeds.
        rig.servers[0].route(kProfilePath, replyFor(QStringLiteral("+3600")));
        test::runTask(rig.keys->saveAccessKey(QStringLiteral("key-2")));
        rig.container->invalidate(subscriptionProfileProvider);
        // Makes sure the test passes through the risky moment: key-2 is stored while the rejection
        // of the earlier load has not yet been replaced.
        QVERIFY(rig.container->read(subscriptionProfileProvider).isReloading());
        QVERIFY(rig.waitForLoad());
        test::flushEvents();
        QVERIFY(rig.container->read(subscriptionProfileProvider).hasValue());
        QVERIFY(rig.keys->isSignedIn());
        QCOMPARE(rig.secure->deletes, 0);
    }

    // A profile belongs to the key it was loaded with. After a sign-out or a
    // new key, the reload (and a failed one, which still carries the old
    // result) shows nothing of the previous account: no profile, no time
    // left, no expiry read from it.
    void anotherAccountsProfileIsNeverShown_data()
    {
        QTest::addColumn<QString>("firstOutcome"); // key-1's profile
        QTest::addColumn<bool>("signOutFirst");
        QTest::addColumn<QString>("newKeyOutcome"); // "" : read while it loads
        QTest::addColumn<bool>("expired");
        // key-1 had expired, but that says nothing about key-2, so the flag has to be false while
        // the answer is outstanding.
        QTest::newRow("expired, new key, while it loads") << "-60" << false << "" << false;
        QTest::newRow("active, new key, while it loads") << "+3600" << false << "" << false;
        // Here the 402 is the answer for key-2 itself, so expired is true even though key-1 was
        // active.
        QTest::newRow("active, new key answered 402") << "+3600" << false << "402" << true;
        // The failed reload still carries key-1's profile with its past date. Reading the expiry
        // from it would wrongly give true.
        QTest::newRow("expired, new key answered 500") << "-60" << false << "500" << false;
        QTest::newRow("active, sign-out, then a key answered 402") << "+3600" << true << "402" << true;
        QTest::newRow("expired, sign-out, then a key that loads") << "-60" << true << "" << false;
    }
    void anotherAccountsProfileIsNeverShown()
    {
        QFETCH(QString, firstOutcome);
        QFETCH(bool, signOutFirst);
        QFETCH(QString, newKeyOutcome);
        QFETCH(bool, expired);
        ProfileRig rig;
        // The queued reply is key-1's profile. The routed one answers every later load, which in
        // the sign-out rows includes the reload made while no key is stored.
        rig.servers[0].enqueue(kProfilePath, replyFor(firstOutcome));
        rig.servers[0].route(kProfilePath, replyFor(newKeyOutcome.isEmpty() ? QStringLiteral("+3600") : newKeyOutcome));
        rig.follow();
        Subscription refresh = rig.container->listen(refreshProfileOnSignOutProvider, [](const auto &) {});
        Subscription current = rig.container->listen(currentProfileProvider, [](const auto &) {});
        QVERIFY(rig.waitForLoad());
        // Establishes that key-1's profile was really shown, since its absence later on would
        // otherwise prove nothing.
        QVERIFY(rig.container->read(currentProfileProvider).valueOrNull());
        if (signOutFirst) {
            test::runTask(rig.keys->signOut());
            QVERIFY(rig.waitForLoad());
            QVERIFY(!rig.container->read(currentProfileProvider).valueOrNull());
            // In the 402 row the standing reply is already a 402 at this point, yet no expiry may
            // be shown while nobody is signed in.
            QVERIFY(!rig.container->read(subscriptionExpiredProvider));
        }
        // No invalidate() is needed here: with the refresh provider followed, storing a key is
        // enough to start a reload, as the next check confirms.
        test::runTask(rig.keys->saveAccessKey(QStringLiteral("key-2")));
        QVERIFY(rig.container->read(subscriptionProfileProvider).isLoading());
        if (!newKeyOutcome.isEmpty())
            QVERIFY(rig.waitForLoad());

        // Holds for every row, because key-2 has either failed by now or is still loading; in none
        // of them has its own profile arrived.
        QVERIFY(!rig.container->read(currentProfileProvider).valueOrNull());
        QCOMPARE(rig.container->read(subscriptionExpiredProvider), expired);
        const AccountSummary summary = rig.container->read(accountSummaryProvider);
        QCOMPARE(summary.accessKey, std::optional<QString>(QStringLiteral("key-2")));
        QVERIFY(!summary.remaining);
        QCOMPARE(summary.expired, expired);
    }

    void otherFailuresDoNotSignOut_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("402") << "402";
        QTest::newRow("500") << "500";
        QTest::newRow("network") << "network";
    }
    void otherFailuresDoNotSignOut()
    {
        QFETCH(QString, outcome);
        ProfileRig rig;
        // Routed, so a repeated attempt gets the same failure. With a single queued reply, a retry
        // after a dropped connection would find no scripted outcome.
        rig.servers[0].route(kProfilePath, replyFor(outcome));
        rig.follow();
        Subscription signOut = rig.container->listen(signOutOnUnauthorizedProvider, [](const auto &) {});
        QVERIFY(rig.waitForLoad());
        // A sign-out set off by the error might still be queued, and without this the two checks
        // below could pass too early.
        test::flushEvents();
        QVERIFY(rig.keys->isSignedIn());
        QCOMPARE(rig.secure->deletes, 0);
    }
};

NORVA_TEST_GUILESS_MAIN(TestSubscriptionProfile)
#include "tst_subscription_profile.moc"
