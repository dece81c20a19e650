// The TV layout's routes and shell in a headless 1920 × 1080 window, driven
// by key events alone: the TV routes are chosen when the client environment
// reports a TV, the sidebar switches pages, its header opens the
// subscription page, log-out asks first, an expired subscription forces the
// subscription page and an unloadable profile shows the error view.

#include "backend/access_key_store.h"
#include "backend/failures.h"
#include "backend/subscription_profile.h"
#include "core/async.h"
#include "core/client_environment.h"
#include "core/external_link.h"
#include "core/router.h"
#include "core/startup_providers.h"
#include "fakes/memory_secure_store.h"
#include "fakes/recording_link_opener.h"
#include "shell/router_provider.h"
#include "shell/routes.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QTest>

using namespace norva;
using namespace std::chrono_literals;
using norva::test::QmlFixture;
using norva::test::spin;

namespace {

const QString kTvShellView = QStringLiteral(R"(
FocusScope {
    focus: true
    RouterView { objectName: "view"; anchors.fill: parent; focus: true }
    DialogHost { anchors.fill: parent }
    ToastHost { anchors.fill: parent }
})");

ClientEnvironment tvEnvironment()
{
    ClientEnvironment environment;
    environment.isTv = true;
    return environment;
}

const QDateTime kNow(QDate(2027, 3, 1), QTime(12, 0), Qt::UTC);

SubscriptionProfile profileExpiringOn(QDate date)
{
    return SubscriptionProfile{QDateTime(date, QTime(18, 0), Qt::UTC), QStringLiteral("Pro plan"),
                               QStringLiteral("https://norva.example/account")};
}

// The router views over the TV routes; the TV pages that other parts of the
// client build show as stand-ins.
struct TvViews {
    std::shared_ptr<AccessKeyStore> keys;
    std::shared_ptr<fakes::RecordingLinkOpener> opener = std::make_shared<fakes::RecordingLinkOpener>();
    std::shared_ptr<int> loads = std::make_shared<int>(0);
    std::unique_ptr<QmlFixture> fixture;

    // `failure`: the profile load fails with it instead.
    TvViews(bool signedIn, SubscriptionProfile profile, std::function<void()> failure = {})
    {
        keys = std::make_shared<AccessKeyStore>(std::make_shared<fakes::MemorySecureStore>(),
                                                signedIn ? std::optional<QString>(QStringLiteral("ABCD-1234-EFGH"))
                                                         : std::nullopt);
        auto counter = loads;
        fixture = std::make_unique<QmlFixture>(std::vector<Override>{
            accessKeyStoreProvider.overrideWithValue(keys),
            clientEnvironmentProvider.overrideWithValue(tvEnvironment()),
            linkOpenerProvider.overrideWithValue(opener),
            accountClockProvider.overrideWithValue([]() { return kNow; }),
            subscriptionProfileProvider.overrideWith(
                [profile, failure, counter](Ref) -> QCoro::Task<SubscriptionProfile> {
                    ++*counter;
                    // Answers come later, as from the network.
                    co_await delay(10ms);
                    if (failure)
                        failure();
                    co_return profile;
                }),
        });
        // The pages other parts of the client build.
        fixture->standIn(test::screensOtherThan(tvRoutes(), {"TvMainShell", "TvRetryPage", "TvSubscriptionSection"}));
        fixture->window()->resize(1920, 1080);
    }
    AppRouter &router() { return *fixture->container().read(routerProvider); }
    QQuickItem *load()
    {
        QQuickItem *root = fixture->load(kTvShellView);
        settle();
        return root;
    }
    void settle() { fixture->settle(); }
    void key(Qt::Key key, int times = 1) { fixture->key(key, times); }
    QString focused() const
    {
        QQuickItem *item = fixture->window()->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    QQuickItem *find(const QString &name) { return fixture->find(name); }
    bool shows(const QString &name) { return fixture->shown(name); }
    // The title of the stand-in page on screen.
    QString standInTitle()
    {
        QQuickItem *page = currentPage();
        QQuickItem *title = page ? QmlFixture::findIn(page, QStringLiteral("standInTitle")) : nullptr;
        return title ? title->property("text").toString() : QString();
    }
    // The page item the shell shows (null while the error view shows).
    QQuickItem *currentPage()
    {
        QQuickItem *shell = find(sel::shell::tvMainShell);
        return shell ? shell->property("currentPage").value<QQuickItem *>() : nullptr;
    }
    // The sidebar entries that show as selected.
    QStringList selectedEntries()
    {
        QStringList selected;
        for (const QString &name : {QStringLiteral("tvSidebarNav0"), QStringLiteral("tvSidebarNav1"),
                                    QStringLiteral("tvSidebarNav2"), QStringLiteral("tvSidebarNav3")}) {
            QQuickItem *entry = find(name);
            if (entry && entry->property("selected").toBool())
                selected << name;
        }
        return selected;
    }
    // With NORVA_TV_SHOTS set to a folder, saves what the window shows there.
    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("NORVA_TV_SHOTS");
        if (!folder.isEmpty())
            fixture->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    int dialogs() { return fixture->dialogs(); }
};

} // namespace

class TvShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The TV flag picks the TV route table; the redirect is the same.
    void tvRoutesAreChosen()
    {
        TvViews signedOut(false, profileExpiringOn(QDate(2027, 3, 9)));
        QCOMPARE(signedOut.router().routes(), tvRoutes());
        signedOut.router().go(QStringLiteral("/home"));
        QCOMPARE(signedOut.router().location(), QStringLiteral("/auth"));

        TvViews signedIn(true, profileExpiringOn(QDate(2027, 3, 9)));
        signedIn.router().go(QStringLiteral("/home"));
        QCOMPARE(signedIn.router().location(), QStringLiteral("/home"));
        QVERIFY(signedIn.load());
        QVERIFY(signedIn.shows(sel::shell::tvMainShell));
        QVERIFY(signedIn.shows(sel::kit::tvSidebar));
        QVERIFY(!signedIn.find(sel::shell::navBar));
    }

    // The sidebar by keys: pages chosen in it keep the focus there; the
    // header opens the subscription page, whose button shows the QR code of
    // the management link; Back closes it and Left returns to the sidebar.
    void sidebarSwitchesPagesByKeys()
    {
        TvViews views(true, profileExpiringOn(QDate(2027, 3, 9)));
        views.router().go(QStringLiteral("/home"));
        QVERIFY(views.load());
        // The home page (a stand-in here) has nothing to focus: the sidebar takes the keys.
        QCOMPARE(views.focused(), QStringLiteral("tvSidebarNav0"));
        QCOMPARE(views.standInTitle(), QStringLiteral("TvHomeScreen"));
        views.shot(QStringLiteral("tv_shell_home"));

        views.key(Qt::Key_Down);
        views.key(Qt::Key_Return);
        QCOMPARE(views.standInTitle(), QStringLiteral("TvLocationsPanel"));
        QCOMPARE(views.focused(), QStringLiteral("tvSidebarNav1"));
        QVERIFY(views.find(QStringLiteral("tvSidebarNav1"))->property("selected").toBool());
        views.key(Qt::Key_Down, 2);
        views.key(Qt::Key_Select);
        QCOMPARE(views.standInTitle(), QStringLiteral("TvSettingsScreen"));
        views.key(Qt::Key_Up);
        views.key(Qt::Key_Enter);
        QCOMPARE(views.standInTitle(), QStringLiteral("SplitTunnelTvScreen"));

        // The header: the masked key, and the subscription page.
        views.key(Qt::Key_Up, 4);
        QCOMPARE(views.focused(), sel::kit::tvSidebarProfile);
        QCOMPARE(views.find(sel::kit::tvSidebarProfile)->property("label").toString(),
                 QString::fromUtf8("\u2022\u2022\u2022\u2022EFGH"));
        views.key(Qt::Key_Return);
        QVERIFY(views.shows(QStringLiteral("tvSubscriptionSection")));
        // The sidebar keeps the keys; Right goes into the page.
        QCOMPARE(views.focused(), sel::kit::tvSidebarProfile);
        views.key(Qt::Key_Right);
        QCOMPARE(views.focused(), QStringLiteral("manageSubscriptionButton"));
        QCOMPARE(views.find(QStringLiteral("subscriptionStatus"))->property("text").toString(),
                 QStringLiteral("Active subscription"));
        QCOMPARE(views.find(QStringLiteral("subscriptionNextCharge"))->property("text").toString(),
                 QStringLiteral("09.03.2027"));
        QVERIFY(views.find(QStringLiteral("qrData:https://norva.example/account")));
        views.shot(QStringLiteral("tv_subscription"));

        views.key(Qt::Key_Return);
        QCOMPARE(views.dialogs(), 1);
        QVERIFY(views.shows(QStringLiteral("manageSubscriptionQr")));
        QCOMPARE(views.find(QStringLiteral("manageSubscriptionQr"))->property("codeSize").toReal(), 320.0);
        views.shot(QStringLiteral("tv_subscription_qr"));
        views.key(Qt::Key_Back);
        QCOMPARE(views.dialogs(), 0);
        QCOMPARE(views.focused(), QStringLiteral("manageSubscriptionButton"));

        views.key(Qt::Key_Left);
        QVERIFY(views.find(sel::kit::tvSidebar)->property("expanded").toBool());
        // The subscription page is the router's location.
        QCOMPARE(views.router().location(), QStringLiteral("/subscription"));
    }

    // The pages are the router's branches: a navigation made anywhere shows
    // the matching page and sidebar entry, and the sidebar switches the
    // router's branch.
    void routerNavigationShowsTheMatchingPage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title"); // the stand-in page shows its screen's name
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("branch"); // its ShellRoutes.ShellBranch
        QTest::newRow("locations") << "/locations"
                                   << "TvLocationsPanel"
                                   << "tvSidebarNav1"
                                   << "locations";
        QTest::newRow("routing") << "/split-tunnel"
                                 << "SplitTunnelTvScreen"
                                 << "tvSidebarNav2"
                                 << "splitTunnel";
        QTest::newRow("settings") << "/settings"
                                  << "TvSettingsScreen"
                                  << "tvSidebarNav3"
                                  << "settings";
        QTest::newRow("home") << "/home"
                              << "TvHomeScreen"
                              << "tvSidebarNav0"
                              << "home";
    }
    void routerNavigationShowsTheMatchingPage()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, entry);
        QFETCH(QString, branch);
        TvViews views(true, profileExpiringOn(QDate(2027, 3, 9)));
        views.router().go(QStringLiteral("/settings"));
        QVERIFY(views.load());
        QCOMPARE(views.standInTitle(), QStringLiteral("TvSettingsScreen"));

        views.router().go(path);
        QCOMPARE(views.router().location(), path);
        QVERIFY(views.shows(sel::shell::tvMainShell));
        QCOMPARE(views.standInTitle(), title);
        QCOMPARE(views.selectedEntries(), QStringList{entry});
        // A page without controls leaves the keys to its sidebar entry.
        QCOMPARE(views.focused(), entry);
        // The shell names the branch it shows.
        QQuickItem *shell = views.find(sel::shell::tvMainShell);
        const auto inShell = [shell](const QString &expression) {
            return QQmlExpression(qmlContext(shell), shell, expression).evaluate();
        };
        QVERIFY(inShell(QStringLiteral("Router.branch === ShellRoutes.ShellBranch.%1").arg(branch)).toBool());

        // The subscription page is the header's: no entry is selected.
        views.router().go(QStringLiteral("/subscription"));
        QVERIFY(views.shows(QStringLiteral("tvSubscriptionSection")));
        QVERIFY(views.selectedEntries().isEmpty());
        QVERIFY(inShell(QStringLiteral("Router.branch === ShellRoutes.ShellBranch.subscription")).toBool());
        QCOMPARE(shell->property("shownIndex").toInt(), -1);

        // The sidebar switches the router's branch.
        views.key(Qt::Key_Left);
        views.find(entry)->forceActiveFocus();
        views.key(Qt::Key_Return);
        QCOMPARE(views.router().location(), path);
        QCOMPARE(views.standInTitle(), title);
        QCOMPARE(views.focused(), entry);
    }

    // Log-out asks first: "Cancel" has the focus and only closes; "Log out"
    // signs out, and the redirect shows the sign-in page.
    void logOutAsksFirst()
    {
        TvViews views(true, profileExpiringOn(QDate(2027, 3, 9)));
        views.router().go(QStringLiteral("/home"));
        QVERIFY(views.load());
        views.key(Qt::Key_Down, 4);
        QCOMPARE(views.focused(), sel::kit::tvSidebarLogout);
        views.key(Qt::Key_Return);
        QVERIFY(views.shows(sel::shell::logoutPanel));
        QCOMPARE(views.find(sel::kit::messagePanelTitle)->property("text").toString(),
                 QStringLiteral("Log out of your account?"));
        QCOMPARE(views.focused(), sel::kit::messagePanelPrimary);
        views.shot(QStringLiteral("tv_logout"));
        views.key(Qt::Key_Return);
        QCOMPARE(views.dialogs(), 0);
        QVERIFY(views.keys->currentKey().has_value());
        QCOMPARE(views.focused(), sel::kit::tvSidebarLogout);

        views.key(Qt::Key_Return);
        views.key(Qt::Key_Left);
        QCOMPARE(views.focused(), sel::kit::messagePanelSecondary);
        views.key(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&]() { return !views.keys->currentKey().has_value(); }, 5000));
        QTRY_COMPARE(views.router().location(), QStringLiteral("/auth"));
        QCOMPARE(views.dialogs(), 0);
    }

    // An expired subscription shows the subscription page whatever is chosen.
    void expiredSubscriptionForcesTheSubscriptionPage()
    {
        TvViews views(true, profileExpiringOn(QDate(2027, 2, 20)));
        views.router().go(QStringLiteral("/home"));
        QVERIFY(views.load());
        QVERIFY(views.shows(QStringLiteral("tvSubscriptionSection")));
        QCOMPARE(views.find(QStringLiteral("subscriptionStatus"))->property("text").toString(),
                 QStringLiteral("Subscription expired"));
        QVERIFY(!views.shows(QStringLiteral("subscriptionNextCharge")));
        QCOMPARE(views.focused(), QStringLiteral("manageSubscriptionButton"));
        views.shot(QStringLiteral("tv_expired"));
        // Choosing another page changes nothing.
        views.key(Qt::Key_Left);
        views.key(Qt::Key_Down, 2);
        views.key(Qt::Key_Return);
        QVERIFY(views.shows(QStringLiteral("tvSubscriptionSection")));
        QCOMPARE(views.standInTitle(), QString());
    }

    // A profile that cannot be loaded: the error view, whose focused
    // "Retry" loads the profile again. (A rejected key signs out instead.)
    void unloadableProfileShowsTheErrorView()
    {
        TvViews views(true, profileExpiringOn(QDate(2027, 3, 9)), []() { throw NetworkFailure(); });
        views.router().go(QStringLiteral("/home"));
        QVERIFY(views.load());
        QVERIFY(views.shows(QStringLiteral("tvShellError")));
        QVERIFY(!views.currentPage());
        QVERIFY(!views.find(QStringLiteral("standInPage")));
        QCOMPARE(views.focused(), QStringLiteral("tvRetryButton"));
        views.shot(QStringLiteral("tv_shell_error"));
        const int before = *views.loads;
        views.key(Qt::Key_Return);
        QTRY_COMPARE(*views.loads, before + 1);
        QVERIFY(views.shows(QStringLiteral("tvShellError")));
    }

    // A profile load the backend answers with "subscription expired": the
    // subscription page shows, with its error view in place of the card;
    // its "Retry" loads the profile again.
    void expiredAnswerShowsTheSubscriptionPagesErrorView()
    {
        TvViews views(true, profileExpiringOn(QDate(2027, 3, 9)), []() { throw SubscriptionExpiredFailure(); });
        views.router().go(QStringLiteral("/home"));
        QVERIFY(views.load());
        QVERIFY(views.shows(QStringLiteral("tvSubscriptionSection")));
        QTRY_VERIFY(views.shows(QStringLiteral("tvSubscriptionError")));
        QVERIFY(!views.shows(QStringLiteral("tvShellError")));
        QTRY_COMPARE(views.focused(), QStringLiteral("tvRetryButton"));
        const int before = *views.loads;
        views.key(Qt::Key_Return);
        QTRY_COMPARE(*views.loads, before + 1);
        QTRY_VERIFY(views.shows(QStringLiteral("tvSubscriptionError")));
    }

    void rejectedKeySignsOut()
    {
        TvViews rejected(true, profileExpiringOn(QDate(2027, 3, 9)), []() { throw AuthFailure(401); });
        rejected.router().go(QStringLiteral("/home"));
        QVERIFY(rejected.load());
        QTRY_COMPARE(rejected.router().location(), QStringLiteral("/auth"));
    }

    // The TV retry page: the message and a focused "Retry" that runs the
    // start-up again.
    void retryPage()
    {
        TvViews views(false, profileExpiringOn(QDate(2027, 3, 9)));
        views.router().go(QStringLiteral("/retry"));
        QVERIFY(views.load());
        QVERIFY(views.shows(QStringLiteral("tvRetryPage")));
        QCOMPARE(views.find(QStringLiteral("tvErrorMessage"))->property("text").toString(),
                 QStringLiteral("No internet connection"));
        QCOMPARE(views.focused(), QStringLiteral("tvRetryButton"));
        views.shot(QStringLiteral("tv_retry"));
        views.key(Qt::Key_Return);
        QCOMPARE(views.router().location(), QStringLiteral("/splash"));
    }
};

NORVA_TEST_MAIN(TvShell)
#include "tst_tv_shell.moc"
