// The router: the redirect table, the refresh on every signed-in change, the
// redirect limit, the shell's branches with their own stacks, push with a
// result, and back handling.

#include "backend/access_key_store.h"
#include "core/router.h"
#include "core/startup_providers.h"
#include "fakes/memory_secure_store.h"
#include "shell/router_provider.h"
#include "shell/routes.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace norva;

namespace {

// Ties a container to the key store it is built on, so a test can change the sign-in state through
// keys and watch the router from the same container react. The container is declared last and so
// is destroyed first, while the members it was built from still exist.
struct Session {
    std::shared_ptr<fakes::MemorySecureStore> secure = std::make_shared<fakes::MemorySecureStore>();
    std::shared_ptr<AccessKeyStore> keys;
    std::unique_ptr<ProviderContainer> container;

    explicit Session(bool signedIn)
    {
        // The sign-in state is set by the starting key: "key-1" for signed in, nullopt for signed
        // out. No sign-in has to run before the test begins.
        keys = std::make_shared<AccessKeyStore>(secure, signedIn ? std::optional<QString>(QStringLiteral("key-1"))
                                                                 : std::nullopt);
        // The override makes the container use the very object that keys points to. With a store
        // of its own, a signOut() called by the test would not reach the router.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            accessKeyStoreProvider.overrideWithValue(keys),
            clientEnvironmentProvider.overrideWithValue(ClientEnvironment{}),
        });
    }
    // The reference is to an object obtained through the container, so it must not be used once
    // the Session is gone.
    AppRouter &router() { return *container->read(routerProvider); }
};

// A router over the desktop routes plus a deeper page of the Locations tab.
AppRouter::Options optionsWithDeeperPage(bool signedIn)
{
    AppRouter::Options options;
    options.routes = appRoutes();
    // Branch 1 is the branch of "/locations" in appRoutes(), so a push of this page lands on that
    // tab's stack. With -1 it would lie outside the tabs, as "/app-picker" does.
    options.routes.push_back(AppRoute{QStringLiteral("/locations/detail"), QStringLiteral("LocationDetail"), 1});
    // signedIn is captured by value, so the answer stays the same for the router's whole life.
    // Tests in which the state changes use Session instead.
    options.redirect = [signedIn](const QString &location) { return routerRedirect(signedIn, location); };
    return options;
}

} // namespace

class TestRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void redirectTable_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("target"); // empty: none
        // These paths are open in both states, so each gives two rows without a target.
        const QStringList stays{QStringLiteral("/splash"), QStringLiteral("/retry"), QStringLiteral("/telegram")};
        for (const QString &path : stays) {
            QTest::addRow("signed out %s", qPrintable(path)) << false << path << QString();
            QTest::addRow("signed in %s", qPrintable(path)) << true << path << QString();
        }
        // "/auth" is the reverse of the guarded pages below: it is left alone while signed out and
        // leads to "/home" once signed in.
        QTest::newRow("signed out /auth") << false << "/auth" << QString();
        QTest::newRow("signed in /auth") << true << "/auth"
                                         << "/home";
        const QStringList guarded{QStringLiteral("/home"), QStringLiteral("/locations"),
                                  QStringLiteral("/split-tunnel"), QStringLiteral("/settings"),
                                  QStringLiteral("/app-picker")};
        for (const QString &path : guarded) {
            QTest::addRow("signed out %s", qPrintable(path)) << false << path << "/auth";
            QTest::addRow("signed in %s", qPrintable(path)) << true << path << QString();
        }
    }
    void redirectTable()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, location);
        QFETCH(QString, target);
        const std::optional<QString> result = routerRedirect(signedIn, location);
        // The function reports "no redirect" as nullopt; value_or turns that into the form the
        // table uses, so one comparison serves both kinds of row.
        QCOMPARE(result.value_or(QString()), target);
    }

    void routeTableOrderAndBranches()
    {
        QStringList paths;
        QList<int> branches;
        for (const AppRoute &route : appRoutes()) {
            paths << route.path;
            branches << route.branch;
        }
        QCOMPARE(paths, (QStringList{"/splash", "/retry", "/auth", "/telegram", "/home", "/locations", "/split-tunnel",
                                     "/settings", "/app-picker"}));
        // Read side by side with the paths above: "/home" to "/settings" have branches 0 to 3, the
        // numbers switchBranch() takes. The value -1 marks a route without a tab, so inserting a
        // tab route means renumbering here and in the tests that switch by number.
        QCOMPARE(branches, (QList<int>{-1, -1, -1, -1, 0, 1, 2, 3, -1}));
    }

    void startsOnSplashAndGoesThroughTheRedirect_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("landing");
        QTest::newRow("signed out") << false << "/auth";
        QTest::newRow("signed in") << true << "/home";
    }
    void startsOnSplashAndGoesThroughTheRedirect()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, landing);
        Session session(signedIn);
        AppRouter &router = session.router();
        // The start page does not depend on the sign-in state, since the redirect table leaves
        // "/splash" alone in both.
        QCOMPARE(router.location(), QStringLiteral("/splash"));
        // Both rows ask for the same page. Signed out, "/home" is redirected to "/auth", which has
        // branch -1, so inShell() is false there; signed in, the router stays on "/home" in branch
        // 0.
        router.go(QStringLiteral("/home"));
        QCOMPARE(router.location(), landing);
        QCOMPARE(router.inShell(), signedIn);
        QVERIFY(router.error().isEmpty());
    }

    // Every event of the signed-in stream runs the redirect again.
    void refreshFollowsSignInAndSignOut_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("afterSignOut");
        QTest::newRow("home") << "/home"
                              << "/auth";
        QTest::newRow("settings tab") << "/settings"
                                      << "/auth";
        QTest::newRow("app picker over the shell") << "/app-picker"
                                                   << "/auth";
        QTest::newRow("splash stays") << "/splash"
                                      << "/splash";
        QTest::newRow("retry stays") << "/retry"
                                     << "/retry";
        QTest::newRow("telegram stays") << "/telegram"
                                        << "/telegram";
    }
    void refreshFollowsSignInAndSignOut()
    {
        QFETCH(QString, start);
        QFETCH(QString, afterSignOut);
        Session session(true);
        AppRouter &router = session.router();
        // Going to "/home" first puts the shell in place, so that the picker row has something to
        // be pushed over.
        router.go(QStringLiteral("/home"));
        if (start == QLatin1String("/app-picker"))
            router.pushWithCallback(start, {}, {});
        else
            router.go(start);
        QCOMPARE(router.location(), start);

        // The new location is checked right after the task ends, so the refresh has to reach the
        // router by then.
        test::runTask(session.keys->signOut());
        QCOMPARE(router.location(), afterSignOut);

        // Signing in moves the router only from a page that redirects a signed-in user. The rows
        // that stayed on "/splash", "/retry" or "/telegram" would not move, so all rows are
        // brought to "/auth" first.
        router.go(QStringLiteral("/auth"));
        test::runTask(session.keys->saveAccessKey(QStringLiteral("key-2")));
        QCOMPARE(router.location(), QStringLiteral("/home"));
        QCOMPARE(router.branch(), 0);
    }

    void signOutTwiceRedirectsEachTime()
    {
        Session session(true);
        AppRouter &router = session.router();
        router.go(QStringLiteral("/home"));
        // The spy is attached after the first navigation, so that change is not counted.
        QSignalSpy changes(&router, &AppRouter::locationChanged);
        test::runTask(session.keys->signOut());
        QCOMPARE(router.location(), QStringLiteral("/auth"));
        test::runTask(session.keys->signOut());
        QCOMPARE(router.location(), QStringLiteral("/auth"));
        // The second sign-out leads to the page already shown. The location stays "/auth" and the
        // signal is not sent again, hence one change for two sign-outs.
        QCOMPARE(changes.count(), 1);
    }

    void disposedNotifierNoLongerRefreshes()
    {
        auto secure = std::make_shared<fakes::MemorySecureStore>();
        AccessKeyStore keys(secure, QStringLiteral("key-1"));
        // The notifier is given a plain pointer to keys. As keys is declared earlier, it is
        // destroyed later and the pointer stays valid for the notifier's life.
        RouterRefreshNotifier notifier(&keys);
        QSignalSpy refreshes(&notifier, &RouterRefreshNotifier::refreshRequested);
        test::runTask(keys.signOut());
        test::runTask(keys.saveAccessKey(QStringLiteral("key-2")));
        // One refresh for the sign-out and one for the new key. The count starts at zero after
        // construction, so a refresh sent later for the initial state would show up here as a
        // third.
        QCOMPARE(refreshes.count(), 2);
        // dispose() has to end the refreshes while both the notifier and the store still exist;
        // the count therefore stays at 2 after another sign-out.
        notifier.dispose();
        test::runTask(keys.signOut());
        QCOMPARE(refreshes.count(), 2);
    }

    // Five redirects in a row are followed; a sixth shows the error page.
    void redirectLimit_data()
    {
        QTest::addColumn<int>("chain"); // redirects before the chain ends
        QTest::addColumn<bool>("fails");
        QTest::newRow("five") << 5 << false;
        QTest::newRow("six") << 6 << true;
        QTest::newRow("endless loop") << 1000 << true;
    }
    void redirectLimit()
    {
        QFETCH(int, chain);
        QFETCH(bool, fails);
        AppRouter::Options options;
        options.routes = appRoutes();
        // "/r0" → "/r1" → … → "/r<chain>" → "/home" (a loop when chain is huge).
        for (int i = 0; i <= 10; ++i)
            options.routes.push_back(AppRoute{QStringLiteral("/r%1").arg(i), QStringLiteral("X"), -1});
        // The redirect acts only on the "/r" paths and ends the chain with nullopt elsewhere, so
        // the "/settings" navigation after a failure passes straight through.
        options.redirect = [chain](const QString &location) -> std::optional<QString> {
            if (!location.startsWith(QLatin1String("/r")))
                return std::nullopt;
            // Cuts off "/r" and reads the rest as the step, so "/r3" gives 3.
            const int step = location.mid(2).toInt();
            // Only the endless row comes here: "/r0" leads to "/r1", and (1 + 1) % 2 leads back to
            // "/r0", so the two alternate without end.
            if (chain > 10)
                return QStringLiteral("/r%1").arg((step + 1) % 2);
            // With chain 5 the path is "/r0", "/r1", "/r2", "/r3", "/r4", "/home", because step 4
            // gives 5 < 5, which is false. That is five redirects, the last one allowed; chain 6
            // adds "/r5" and so needs a sixth.
            return step + 1 < chain ? QStringLiteral("/r%1").arg(step + 1) : QStringLiteral("/home");
        };
        AppRouter router(options);
        router.go(QStringLiteral("/r0"));
        QCOMPARE(!router.error().isEmpty(), fails);
        QCOMPARE(test::enumKey(router.errorKind()), fails ? QStringLiteral("redirectLoop") : QStringLiteral("none"));
        if (fails) {
            // After a failure the location is the path that was asked for, not the one where the
            // chain was cut off. The error page stands alone, with nothing left beneath it.
            QCOMPARE(router.location(), QStringLiteral("/r0"));
            QCOMPARE(router.pages().size(), 1);
            QCOMPARE(router.pages().front().toMap().value("screen").toString(), QStringLiteral("RouterErrorPage"));
            // The client is not stuck: a later navigation works.
            router.go(QStringLiteral("/settings"));
            QVERIFY(router.error().isEmpty());
            QCOMPARE(test::enumKey(router.errorKind()), QStringLiteral("none"));
            QCOMPARE(router.location(), QStringLiteral("/settings"));
        } else {
            QCOMPARE(router.location(), QStringLiteral("/home"));
        }
    }

    void unknownPathShowsTheErrorPage()
    {
        AppRouter router(optionsWithDeeperPage(true));
        router.go(QStringLiteral("/nowhere"));
        QVERIFY(router.error().contains(QStringLiteral("/nowhere")));
        QCOMPARE(test::enumKey(router.errorKind()), QStringLiteral("notFound"));
        // The error kind is also part of the page's own map. It is stored as a QVariant there and
        // has to be turned back into the enum before enumKey can name it.
        const QVariant pageKind = router.pages().front().toMap().value("errorKind");
        QCOMPARE(test::enumKey(pageKind.value<RouterErrorKind>()), QStringLiteral("notFound"));
    }

    // Each branch keeps its own stack; re-tapping the current tab resets it.
    void branchesKeepTheirStacks()
    {
        AppRouter router(optionsWithDeeperPage(true));
        router.go(QStringLiteral("/home"));
        QCOMPARE(router.branch(), 0);
        // Branch 1 has not been visited yet, so switching to it opens its first page.
        router.switchBranch(1);
        QCOMPARE(router.location(), QStringLiteral("/locations"));
        // The 7 is only a marker to be found again through extra(). The empty callback means that
        // nobody waits for the page's result.
        router.pushWithCallback(QStringLiteral("/locations/detail"), 7, {});
        QCOMPARE(router.location(), QStringLiteral("/locations/detail"));
        QCOMPARE(router.extra(), QVariant(7));
        QCOMPARE(router.branch(), 1);

        router.switchBranch(3);
        QCOMPARE(router.location(), QStringLiteral("/settings"));
        router.switchBranch(1);
        QCOMPARE(router.location(), QStringLiteral("/locations/detail"));
        // The same tab again: back to its first page.
        router.switchBranch(1);
        QCOMPARE(router.location(), QStringLiteral("/locations"));
        // The extra value belongs to the pushed page and has to go with it, or the first page
        // would appear to have been opened with 7.
        QVERIFY(!router.extra().isValid());
        QCOMPARE(router.branchPages().at(1).toList().size(), 1);
    }

    void goToABranchSwitchesToIt()
    {
        AppRouter router(optionsWithDeeperPage(true));
        router.go(QStringLiteral("/home"));
        // The spy starts on branch 0, so the single signal counted below is the move from 0 to 1.
        QSignalSpy branches(&router, &AppRouter::branchChanged);
        router.go(QStringLiteral("/locations"));
        QCOMPARE(router.branch(), 1);
        QCOMPARE(branches.count(), 1);
        QVERIFY(router.inShell());
        // The home branch is still there.
        QCOMPARE(router.branchPages().at(0).toList().size(), 1);
    }

    void backHandling()
    {
        AppRouter router(optionsWithDeeperPage(true));
        router.go(QStringLiteral("/settings"));
        QCOMPARE(router.branch(), 3);
        // Not on branch 0: back goes to the Home tab.
        QVERIFY(router.back());
        QCOMPARE(router.location(), QStringLiteral("/home"));
        // On branch 0 the shell may be left: nothing is done.
        QVERIFY(!router.back());
        // A refused back() must leave the location alone, since the false result tells the caller
        // that the router did nothing.
        QCOMPARE(router.location(), QStringLiteral("/home"));

        // A pushed page is popped first, then the branch rule applies.
        router.switchBranch(1);
        // Branch 1 now holds "/locations" and the detail page. The first back() removes the detail
        // page, the second finds only the tab's first page and moves to "/home"; both report true.
        router.pushWithCallback(QStringLiteral("/locations/detail"), {}, {});
        QVERIFY(router.back());
        QCOMPARE(router.location(), QStringLiteral("/locations"));
        QVERIFY(router.back());
        QCOMPARE(router.location(), QStringLiteral("/home"));

        // Outside the shell with nothing pushed: not carried out.
        router.go(QStringLiteral("/retry"));
        QVERIFY(!router.back());
    }

    void pushReturnsTheValueItIsClosedWith_data()
    {
        QTest::addColumn<int>("how"); // 0 pop with value, 1 back, 2 replaced by go
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("closed with a list") << 0 << QVariant(QStringList{"a.exe", "b.exe"});
        QTest::newRow("closed by back") << 1 << QVariant();
        QTest::newRow("removed by go") << 2 << QVariant();
    }
    void pushReturnsTheValueItIsClosedWith()
    {
        QFETCH(int, how);
        QFETCH(QVariant, expected);
        AppRouter router(optionsWithDeeperPage(true));
        router.go(QStringLiteral("/split-tunnel"));
        // The outer optional tells two cases apart that a bare QVariant could not: nullopt means
        // the waiter has not been resumed, an invalid QVariant means it was resumed without a
        // value.
        std::optional<QVariant> result;
        // The router and the result are passed as parameters and not captured. The lambda object
        // is gone at the end of this statement while the coroutine is still suspended; captures
        // would go with it, whereas parameters live in the coroutine's own frame.
        [](AppRouter &router, std::optional<QVariant> &result) -> QCoro::Task<> {
            const QString path = QString::fromLatin1("/app-picker");
            const QVariant apps = QStringList{QString::fromLatin1("a.exe")};
            auto closed = router.push(path, apps);
            result = co_await std::move(closed);
        }(router, result);
        QCOMPARE(router.location(), QStringLiteral("/app-picker"));
        QCOMPARE(router.extra(), QVariant(QStringList{"a.exe"}));
        // The picker lies above the shell as a second page, so the shell with its tabs is still
        // there to return to.
        QCOMPARE(router.pages().size(), 2);
        QVERIFY(!result);
        if (how == 0)
            router.pop(expected);
        else if (how == 1)
            QVERIFY(router.back());
        else
            router.go(QStringLiteral("/home"));
        // Lets pending events run, so a waiter resumed through the event loop has stored its
        // result before it is read.
        test::flushEvents();
        QVERIFY(result.has_value());
        QCOMPARE(*result, expected);
        // Closing the picker by pop() or back() uncovers the tab it was opened from,
        // "/split-tunnel" in branch 2. With go() the target page decides, so the row ends on
        // "/home" in branch 0.
        QCOMPARE(router.location(), how == 2 ? QStringLiteral("/home") : QStringLiteral("/split-tunnel"));
        QCOMPARE(router.branch(), how == 2 ? 0 : 2);
    }

    // Signing out while a page waits for its result ends that wait.
    void signOutClosesPushedPages()
    {
        Session session(true);
        AppRouter &router = session.router();
        router.go(QStringLiteral("/split-tunnel"));
        bool closed = false;
        // Starts as a valid value, so that finding it invalid later proves the callback wrote it.
        QVariant value = 1;
        router.pushWithCallback(QStringLiteral("/app-picker"), {}, [&](const QVariant &v) {
            closed = true;
            value = v;
        });
        test::runTask(session.keys->signOut());
        QVERIFY(closed);
        QVERIFY(!value.isValid());
        QCOMPARE(router.location(), QStringLiteral("/auth"));
    }

    // A page's waiter that fails (its screen or its container already gone)
    // is logged; the router goes on, also while it is destroyed with the
    // client (a quit while the picker is open).
    void aFailingWaiterNeverStopsTheRouter_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("page removed by go") << false;
        QTest::newRow("router destroyed") << true;
    }
    void aFailingWaiterNeverStopsTheRouter()
    {
        QFETCH(bool, destroyed);
        auto router = std::make_unique<AppRouter>(optionsWithDeeperPage(true));
        router->go(QStringLiteral("/split-tunnel"));
        int calls = 0;
        router->pushWithCallback(QStringLiteral("/app-picker"), {}, [&calls](const QVariant &) {
            ++calls;
            throw std::runtime_error("the screen is gone");
        });
        // Has to be set before the step that raises the warning. Qt Test also fails the test if an
        // announced message does not arrive, so this checks that the exception's text is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the screen is gone")));
        if (destroyed) {
            // The picker is still open here, so its callback throws while the router is being
            // destroyed. An exception leaving a destructor would end the program, so the router
            // has to catch it.
            router.reset();
        } else {
            router->go(QStringLiteral("/home"));
            QCOMPARE(router->location(), QStringLiteral("/home"));
        }
        QCOMPARE(calls, 1);
    }

    void popWithoutPushedPageDoesNothing()
    {
        AppRouter router(optionsWithDeeperPage(true));
        router.go(QStringLiteral("/home"));
        QSignalSpy changes(&router, &AppRouter::pagesChanged);
        // The tab holds only its first page, so there is no waiter for the 5 and no page to
        // remove.
        router.pop(5);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(router.location(), QStringLiteral("/home"));
    }

    void pageUrlsFollowTheModule()
    {
        AppRouter router(optionsWithDeeperPage(true));
        router.go(QStringLiteral("/home"));
        // The address is built from the route's screen name: "HomeScreen" becomes
        // "qrc:/Norva/Screens/HomeScreen.qml". Pages of a tab are found in branchPages(), pages
        // outside the shell, such as "/retry" below, in pages().
        QCOMPARE(router.branchPages().at(0).toList().front().toMap().value("url").toString(),
                 QStringLiteral("qrc:/Norva/Screens/HomeScreen.qml"));
        router.go(QStringLiteral("/retry"));
        const QVariantMap retry = router.pages().front().toMap();
        QCOMPARE(retry.value("url").toString(), QStringLiteral("qrc:/Norva/Screens/RetryScreen.qml"));
        QCOMPARE(retry.value("path").toString(), QStringLiteral("/retry"));
    }

    // Nothing stands in for a missing view: every route's screen, the shell
    // and the error page are files of the module.
    void everyRouteHasItsView()
    {
        // These two views belong to no route, so they are added by hand; the loop takes the rest
        // from both route tables.
        QStringList screens{QStringLiteral("MainShell"), QStringLiteral("RouterErrorPage")};
        for (const std::vector<AppRoute> *routes : {&appRoutes(), &tvRoutes()})
            for (const AppRoute &route : *routes)
                screens.append(route.screen);
        // QFile reaches compiled-in resources through the ":/" prefix, which names the same files
        // as the "qrc:/" addresses handed to QML.
        for (const QString &screen : screens)
            QVERIFY2(QFile::exists(QStringLiteral(":/Norva/Screens/%1.qml").arg(screen)), qPrintable(screen));
    }
};

// Supplies the program's main function for this class. The moc file included after it is needed
// because a class with Q_OBJECT is defined in a .cpp file.
NORVA_TEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
