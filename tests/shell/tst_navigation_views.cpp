// The router's views in a headless window: the page for the location, the
// shell's navigation bar and branches, pages pushed from QML with a result,
// external links and the support entry point.

#include "backend/access_key_store.h"
#include "backend/subscription_profile.h"
#include "core/app_config.h"
#include "core/external_link.h"
#include "core/l10n/l10n.h"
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

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QTest>

using namespace norva;
using norva::test::QmlFixture;

namespace {

// Loads small QML scenes over the client's routes and checks what they show after navigation,
// clicks and key presses. Each test builds its own Views, whose provider overrides fix the sign-in
// state, the subscription and the link opener. A test then loads its scene, moves the router or
// acts on an item, lets the fixture settle where the views have to catch up, and finds items by
// object name. C++ and QML work on the same router, so a push made in QML can be checked and
// popped from C++.
const QString kView = QStringLiteral(R"(
Item {
    RouterView { objectName: "view"; anchors.fill: parent }
    DialogHost { anchors.fill: parent }
    ToastHost { anchors.fill: parent }
})");

// The router views over the desktop routes, with a stand-in for every
// screen that other parts of the client build.
struct Views {
    std::shared_ptr<AccessKeyStore> keys;
    // Shared with the container through the override, so a test can read here which URLs the
    // client asked to open.
    std::shared_ptr<fakes::RecordingLinkOpener> opener = std::make_shared<fakes::RecordingLinkOpener>();
    std::unique_ptr<QmlFixture> fixture;

    // `signedIn` decides whether the key store starts with a key or with none, and with it whether
    // /home leads to the shell or to sign-in. The default locale is English because several tests
    // compare English labels.
    explicit Views(bool signedIn, const QString &locale = QStringLiteral("en_US"))
    {
        keys = std::make_shared<AccessKeyStore>(std::make_shared<fakes::MemorySecureStore>(),
                                                signedIn ? std::optional<QString>(QStringLiteral("k")) : std::nullopt);
        auto recorder = opener;
        auto store = keys;
        fixture = std::make_unique<QmlFixture>(
            std::vector<Override>{
                accessKeyStoreProvider.overrideWithValue(store),
                // The support dialog's contacts come from the configuration.
                appConfigProvider.overrideWithValue(AppConfig{}),
                clientEnvironmentProvider.overrideWithValue(ClientEnvironment{}),
                linkOpenerProvider.overrideWithValue(recorder),
                // An active subscription: the shell shows its tabs.
                subscriptionProfileProvider.overrideWithValue(SubscriptionProfile{
                    QDateTime::currentDateTimeUtc().addDays(30), QStringLiteral("Pro"), std::nullopt}),
            },
            locale);
        fixture->standIn(test::screensOtherThan(appRoutes(), {}));
    }
    AppRouter &router() { return *fixture->container().read(routerProvider); }
    QQuickItem *load() { return fixture->load(kView); }
    // The visible page of the root stack.
    QQuickItem *topPage()
    {
        // Gives null when the stack is not found or holds no page, so tests check the result
        // before they use it.
        QQuickItem *stack = fixture->find(QStringLiteral("rootPageStack"));
        return stack ? stack->property("currentPage").value<QQuickItem *>() : nullptr;
    }
    QString standInTitle(QQuickItem *page)
    {
        const auto texts = page->findChildren<QQuickItem *>(QStringLiteral("standInTitle"));
        return texts.isEmpty() ? QString() : texts.front()->property("text").toString();
    }
};

} // namespace

class TestNavigationViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsThePageForTheLocation()
    {
        Views views(false);
        QVERIFY(views.load());
        // Nothing has navigated yet, so this is the page of the router's initial location.
        QQuickItem *splash = views.topPage();
        QVERIFY(splash);
        QCOMPARE(splash->objectName(), QStringLiteral("standInPage"));
        QCOMPARE(splash->property("screen").toString(), QStringLiteral("SplashScreen"));

        views.router().go(QStringLiteral("/home")); // signed out: the sign-in route
        views.fixture->settle();
        QQuickItem *auth = views.topPage();
        // Comparing with the first page makes sure that the stack has really moved on and the
        // splash is not still on top.
        QVERIFY(auth && auth != splash);
        QCOMPARE(views.router().location(), QStringLiteral("/auth"));
        QCOMPARE(views.standInTitle(auth), QStringLiteral("SignInScreen"));
        QVERIFY(!views.fixture->find(sel::shell::navBar));
    }

    void shellTabsSwitchBranchesAndKeepPages()
    {
        // Signed in, so that /home is reached and not redirected as in the test above.
        Views views(true);
        QVERIFY(views.load());
        views.router().go(QStringLiteral("/home"));
        views.fixture->settle();
        QQuickItem *shell = views.topPage();
        QVERIFY(shell);
        QCOMPARE(shell->objectName(), QStringLiteral("mainShell"));
        QQuickItem *navBar = views.fixture->find(sel::shell::navBar);
        QVERIFY(navBar && navBar->isVisible());
        QCOMPARE(navBar->property("selectedIndex").toInt(), 0);

        const QStringList labels{"Home", "Locations", "Routing", "Settings"};
        const QStringList paths{"/home", "/locations", "/split-tunnel", "/settings"};
        const QStringList screens{"HomeScreen", "LocationsScreen", "SplitTunnelScreen", "SettingsScreen"};
        // Counting down makes every click a real switch: the shell starts on tab 0, the first
        // click goes to 3 and the last returns to 0. For i = 3 the click must give "/settings",
        // branch 3 and SettingsScreen.
        for (int i = 3; i >= 0; --i) {
            QQuickItem *item = views.fixture->find(QStringLiteral("navItem%1").arg(i));
            QVERIFY(item);
            QCOMPARE(item->property("label").toString(), labels[i]);
            views.fixture->clickAt(item);
            views.fixture->settle();
            // The location, the router's branch and the bar's selection are checked separately,
            // since each of them could lag behind the others.
            QCOMPARE(views.router().location(), paths[i]);
            QCOMPARE(views.router().branch(), i);
            QCOMPARE(navBar->property("selectedIndex").toInt(), i);
            QQuickItem *branch = views.fixture->find(QStringLiteral("branchStack%1").arg(i));
            QVERIFY(branch && branch->isVisible());
            auto *page = branch->property("currentPage").value<QQuickItem *>();
            QVERIFY(page && page->isVisible());
            QCOMPARE(views.standInTitle(page), screens[i]);
        }

        // A page pushed over the shell hides it; closing it shows the same shell.
        QQuickItem *settingsPage =
            views.fixture->find(QStringLiteral("branchStack3"))->property("currentPage").value<QQuickItem *>();
        // The loop ended on tab 0, so the settings branch is selected again before the picker
        // covers the shell.
        views.router().switchBranch(3);
        views.router().pushWithCallback(QStringLiteral("/app-picker"), {}, {});
        views.fixture->settle();
        QVERIFY(!shell->isVisible());
        QCOMPARE(views.topPage()->property("screen").toString(), QStringLiteral("AppPickerScreen"));
        views.router().pop();
        views.fixture->settle();
        // Compares pointers: the shell must be the same item as before, not a new one built after
        // the pop.
        QCOMPARE(views.topPage(), shell);
        QVERIFY(shell->isVisible());
        // The branch must also hold the page it had before the push, so whatever state that page
        // keeps survives a covering page.
        QCOMPARE(views.fixture->find(QStringLiteral("branchStack3"))->property("currentPage").value<QQuickItem *>(),
                 settingsPage);
    }

    // The QML form of push: the callback gets the value, undefined without one.
    void pushForFromQml()
    {
        Views views(true);
        // The callback turns each result into one text, "none" for undefined and JSON for anything
        // else, so both outcomes fit in a single string list that C++ can read.
        QQuickItem *root = views.fixture->load(QStringLiteral(R"(
Item {
    property var results: []
    function pick() {
        Router.pushFor("/app-picker", ["a.exe"], function (value) {
            results = results.concat([value === undefined ? "none" : JSON.stringify(value)])
        })
    }
    RouterView { anchors.fill: parent }
})"));
        QVERIFY(root);
        views.router().go(QStringLiteral("/split-tunnel"));
        QMetaObject::invokeMethod(root, "pick");
        // Checked without settling: the push changes the location and the extra value before the
        // QML call returns.
        QCOMPARE(views.router().location(), QStringLiteral("/app-picker"));
        QCOMPARE(views.router().extra().toStringList(), QStringList{"a.exe"});
        // Closing with a value: the list has to arrive in the callback as a JavaScript array,
        // which is stringified as ["b.exe","c.exe"].
        views.router().pop(QVariant(QStringList{"b.exe", "c.exe"}));
        QMetaObject::invokeMethod(root, "pick");
        // Leaving by back() carries no value, yet the second callback must still run and add
        // "none".
        QVERIFY(views.router().back());
        const QStringList results = root->property("results").toStringList();
        // The order shows that each push kept its own callback, and the length that each one ran
        // exactly once.
        QCOMPARE(results, (QStringList{R"(["b.exe","c.exe"])", "none"}));
    }

    void linksSingletonOpensThroughThePlatformLayer()
    {
        Views views(true);
        QQuickItem *root = views.fixture->load(QStringLiteral("Item { function open(t) { Links.open(t) } }"));
        QVERIFY(root);
        // An untyped QML parameter is a QVariant to C++, so the argument has to be passed as one
        // for the call to match. The text has spaces around it and no scheme; the recorded URL is
        // trimmed and starts with https.
        QMetaObject::invokeMethod(root, "open", Q_ARG(QVariant, QStringLiteral(" t.me/norva_bot ")));
        QMetaObject::invokeMethod(root, "open", Q_ARG(QVariant, QStringLiteral("file:///etc/passwd")));
        views.fixture->settle();
        // One entry for two calls: the file URL never reaches the opener.
        QCOMPARE(views.opener->opened, (QList<QUrl>{QUrl(QStringLiteral("https://t.me/norva_bot"))}));
    }

    void supportEntryPointOpensATitledDialog()
    {
        Views views(true);
        // The scene brings its own DialogHost, because the dialog opened by the singleton is shown
        // and counted there.
        QQuickItem *root = views.fixture->load(QStringLiteral(R"(
Item {
    function help(source) { Support.showSupportDialog(source) }
    DialogHost { objectName: "host"; anchors.fill: parent }
})"));
        QVERIFY(root);
        QMetaObject::invokeMethod(root, "help", Q_ARG(QVariant, QStringLiteral("auth")));
        views.fixture->settle();
        QQuickItem *host = views.fixture->find(QStringLiteral("host"));
        // Exactly one dialog for one call, and the next check finds the support body in it.
        QCOMPARE(host->property("count").toInt(), 1);
        QVERIFY(views.fixture->find(sel::settings::supportDialogBody));
    }

    void accessKeyCard_data()
    {
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("copyable");
        QTest::newRow("active, copyable") << false << true;
        QTest::newRow("expired, no copy action") << true << false;
    }
    void accessKeyCard()
    {
        QFETCH(bool, expired);
        QFETCH(bool, copyable);
        Views views(true);
        // Both placeholders are filled with QML literals in one arg() call. The handler counts
        // copy requests in a property, since the card only signals the request and the test has to
        // see it.
        QQuickItem *card = views.fixture->load(
            QStringLiteral("AccessKeyCard { property int copies: 0; width: 360; title: \"••••0042\"; "
                           "text: \"Subscription expired\"; expired: %1; copyable: %2; onCopyRequested: copies++ }")
                .arg(expired ? "true" : "false", copyable ? "true" : "false"));
        QVERIFY(card);
        QQuickItem *text = views.fixture->find(sel::settings::accessKeyCardText);
        // The expired state changes the colour of the text line, from #B4B4B4 to #F95721.
        QCOMPARE(text->property("color").value<QColor>(), expired ? QColor("#F95721") : QColor("#B4B4B4"));
        QQuickItem *copy = views.fixture->find(sel::settings::accessKeyCardCopy);
        // The copy item exists in both cases and is only hidden when copying is off, so the lookup
        // has to succeed even then.
        QCOMPARE(copy->isVisible(), copyable);
        if (copyable) {
            views.fixture->clickAt(copy);
            QCOMPARE(card->property("copies").toInt(), 1);
        }
        // Images are saved only when this variable names a folder; otherwise the test just checks.
        // The two rows use different file names, so neither overwrites the other.
        const QString folder = qEnvironmentVariable("NORVA_RENDER_DIR");
        if (!folder.isEmpty())
            views.fixture->grab().save(folder + (expired ? "/access_key_card_expired.png" : "/access_key_card.png"));
    }

    // The router's error page says what happened in the user's language;
    // the English detail (with the path) is for the log only.
    void routerErrorPageSpeaksTheUsersLanguage_data()
    {
        // `locale` goes to the fixture and `language` to the lookup of the expected text. English
        // has no row, because there a translated text could not be told from an untranslated one.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::newRow("de") << "de_DE"
                            << "de";
        QTest::newRow("ru") << "ru_RU"
                            << "ru";
        QTest::newRow("zh") << "zh_CN"
                            << "zh";
    }
    void routerErrorPageSpeaksTheUsersLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        // The expected texts come from the client's own tables, so rewording a translation does
        // not break the test. The language alone selects the table, "de" for the locale "de_DE".
        const AppL10n &table = lookupAppL10n(LocaleId{language, {}, {}});
        Views views(true, locale);
        QVERIFY(views.load());
        views.router().go(QStringLiteral("/nowhere"));
        views.fixture->settle();
        // The path appears in the router's error detail, while the page below must show only the
        // translated sentence.
        QVERIFY(views.router().error().contains(QStringLiteral("/nowhere")));
        QQuickItem *page = views.topPage();
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("routerErrorPage"));
        QQuickItem *message = QmlFixture::findIn(page, QStringLiteral("routerErrorMessage"));
        QVERIFY(message);
        QCOMPARE(message->property("text").toString(), table.pageNotFound());
        // The router's kind reaches the page as the enum QML names.
        const auto inPage = [page](const QString &expression) {
            // Evaluates in the page's own context with the page as scope, so a bare errorKind is
            // the page's property and RouterErrors resolves as it does in the page's QML. A failed
            // expression gives an invalid value, which toBool() turns into false.
            return QQmlExpression(qmlContext(page), page, expression).evaluate();
        };
        // First the kind the page holds, then the one the router reports: both must be notFound.
        QVERIFY(inPage(QStringLiteral("errorKind === RouterErrors.RouterErrorKind.notFound")).toBool());
        QVERIFY(inPage(QStringLiteral("Router.errorKind === RouterErrors.RouterErrorKind.notFound")).toBool());

        // A redirect loop has its own text.
        inPage(QStringLiteral("errorKind = RouterErrors.RouterErrorKind.redirectLoop"));
        // The kind was set directly on the page, without a real redirect loop. The message follows
        // at once because it depends on errorKind. That assignment replaces whatever binding
        // errorKind had, so checks on the router's own kind have to come before it.
        QCOMPARE(message->property("text").toString(), table.pageRedirectLoop());
    }

    // The value box copies by keyboard too, and says so for 2 s.
    void copyableValueByKeyboard()
    {
        Views views(true);
        QQuickItem *root = views.fixture->load(QStringLiteral(R"(
Item {
    CopyableValue { width: 360; label: "Your access key"; value: "key-0042"; copiedMessage: "Copied" }
    ToastHost { objectName: "toasts"; anchors.fill: parent }
})"));
        QVERIFY(root);
        // The clipboard is shared by the whole process and may hold older text, which could
        // otherwise satisfy the check below.
        QGuiApplication::clipboard()->clear();
        QQuickItem *box = views.fixture->find(sel::kit::copyBox);
        // The key press is sent to the window, which hands it to the item with active focus.
        // Without this line the box would not get the space key.
        box->forceActiveFocus();
        QTest::keyClick(views.fixture->window(), Qt::Key_Space);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("key-0042"));
        // Read right after the key press, while the message is still up.
        QCOMPARE(views.fixture->find(QStringLiteral("toasts"))->property("currentText").toString(),
                 QStringLiteral("Copied"));
    }
};

NORVA_TEST_MAIN(TestNavigationViews)
#include "tst_navigation_views.moc"
