// The sign-in pages as the user drives them, in a headless window, against
// the scripted HTTPS backend on loopback: the access-key form, the Telegram
// waiting card and the result views with their buttons.
//
// With NORVA_PNG_DIR set, the main states are also written there as PNGs.

#include "backend/remote_config.h"
#include "core/router.h"
#include "fakes/backend_stack.h"
#include "sign_in/access_key_sign_in.h"
#include "sign_in/telegram_auth.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QTest>

using namespace norva;
using namespace norva::fakes;
using namespace std::chrono_literals;
using norva::test::QmlFixture;

namespace {

// The interval is a provider override, so it has to be in the options before the stack is built
// from them. At 20 ms a test sees many polls well inside its 20 s timeouts.
BackendStack::Options fastPolls()
{
    BackendStack::Options options;
    options.extra.push_back(telegramPollIntervalProvider.overrideWithValue(20ms));
    return options;
}

// The backend, and a window whose views read its container.
struct Ui {
    // Members are built in declaration order, the stack first, because the fixture takes the
    // stack's container. On the way out the order turns round: the window goes before the
    // container its views read.
    Ui() : stack(fastPolls()), fixture(*stack.container)
    {
        // Standing answers for the plain case: a start request opens session "s1" and the profile
        // request accepts the key. A test that needs something else routes the same path again.
        stack.backend.route(BackendStack::kStartPath,
                            ScriptedReply::envelope(telegramStartReply(QStringLiteral("s1"))));
        stack.backend.route(BackendStack::kProfilePath, ScriptedReply::envelope(BackendStack::kProfileJson));
    }

    QQuickItem *item(const QString &name) const { return fixture.find(name); }
    // A name that is not found gives "<missing ...>" instead of a null dereference, so the failing
    // QCOMPARE prints which control was absent.
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    bool shown(const QString &name) const { return fixture.shown(name); }
    // Waits for the control; false when it is not shown (the caller's check
    // stops the test).
    [[nodiscard]] bool click(const QString &name) { return fixture.click(name); }
    // Without the environment variable this returns before anything is created or grabbed, so the
    // calls can stay in the tests.
    void savePng(const QString &name)
    {
        const QString dir = qEnvironmentVariable("NORVA_PNG_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        fixture.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Reads from the same container as the views, so a test waits on the state that the page
    // itself shows.
    TelegramAuthController *telegram() const { return stack.container->read(telegramAuthControllerProvider); }

    BackendStack stack;
    QmlFixture fixture;
};

// The client's pages as the window shows them: the router's view with the
// dialog and toast hosts; Support.lastSource is read through `supportSource`.
const char *kAppView = R"(
Item {
    readonly property var supportSource: Support.lastSource
    RouterView { anchors.fill: parent }
    DialogHost { objectName: "dialogHost"; anchors.fill: parent }
    ToastHost { anchors.fill: parent }
})";

// The base is complete before this constructor runs, so the default routes stand before the first
// view is loaded. Tests that use it start on "/auth", because the router answers "/home" with the
// sign-in page while nobody is signed in.
struct AppUi : Ui {
    AppUi()
    {
        root = fixture.load(QString::fromLatin1(kAppView));
        router().go(QStringLiteral("/home")); // signed out: the sign-in page
        // The tests look up controls by name right after construction, so the redirected page has
        // to be in place by then.
        fixture.settle();
    }
    AppRouter &router() const { return *stack.container->read(routerProvider); }
    // An unset source reads as an empty string, which is what the rows without a support dialog in
    // telegramFailureButtons_data expect.
    QString supportSource() const { return root->property("supportSource").toString(); }
    int dialogs() const { return fixture.dialogs(); }

    QQuickItem *root = nullptr;
};

} // namespace

// Each test makes its own Ui or AppUi, so routes, stored keys and opened links do not carry over.
// Tests with Ui load one screen by itself; those with AppUi go through the router and also check
// its location.
class TestSignInScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The steps build on one another in a single form: the refused key leaves the error that the
    // typing step must clear, and the last step needs the profile route set back to success.
    void accessKeyForm()
    {
        Ui ui;
        QVERIFY(ui.fixture.load(QStringLiteral("SignInScreen {}")));
        QCOMPARE(ui.text("signInTitle"), QStringLiteral("Your access key"));
        QVERIFY(ui.shown(sel::signIn::telegramSignInButton));
        ui.savePng(QStringLiteral("sign_in"));

        // Blank: the prompt under the field, no request.
        ui.item(sel::signIn::accessKeyField)->setProperty("text", QStringLiteral("   "));
        QVERIFY(ui.click(sel::signIn::continueButton));
        QCOMPARE(ui.item(sel::signIn::accessKeyField)->property("errorText").toString(),
                 QStringLiteral("Enter your access key"));
        // Nothing else in this test has asked for the profile yet, so a count of 0 proves that the
        // blank text was stopped in the form.
        QCOMPARE(ui.stack.calls(BackendStack::kProfilePath), 0);

        // A refused key: "Continue" is busy meanwhile, then the failure text.
        ScriptedReply refused = ScriptedReply::withStatus(401);
        // The delay keeps the request open while the busy button is checked; an immediate 401
        // could end the loading state first.
        refused.delay = 300ms;
        ui.stack.backend.route(BackendStack::kProfilePath, refused);
        // The blanks around the key are deliberate: the header check below expects "wrong-key"
        // without them.
        ui.item(sel::signIn::accessKeyField)->setProperty("text", QStringLiteral(" wrong-key "));
        QVERIFY(ui.click(sel::signIn::continueButton));
        QVERIFY(ui.item(sel::signIn::continueButton)->property("loading").toBool());
        // The prompt left by the blank attempt must be gone while the new request is still
        // running, not just once it is answered.
        QCOMPARE(ui.item(sel::signIn::accessKeyField)->property("errorText").toString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(ui.item(sel::signIn::accessKeyField)->property("errorText").toString(),
                                  QStringLiteral("Invalid access key"), 20000);
        QVERIFY(!ui.item(sel::signIn::continueButton)->property("loading").toBool());
        ui.savePng(QStringLiteral("sign_in_error"));
        QCOMPARE(ui.stack.lastKeyHeader(BackendStack::kProfilePath), std::optional<QByteArray>("wrong-key"));

        // Typing clears the error at the first change.
        QQuickItem *input = ui.item(sel::kit::fieldInput);
        QVERIFY(input);
        // Key events go to the item with the focus, so the inner input needs it before the window
        // is sent any keys.
        input->forceActiveFocus();
        // End puts the cursor behind the last character. With the cursor at the start, Backspace
        // would change nothing and the error would rightly stay.
        QTest::keyClick(ui.fixture.window(), Qt::Key_End);
        QTest::keyClick(ui.fixture.window(), Qt::Key_Backspace);
        QCOMPARE(ui.item(sel::signIn::accessKeyField)->property("errorText").toString(), QString());

        // Enter in the field submits; the accepted key is stored.
        ui.stack.backend.route(BackendStack::kProfilePath, ScriptedReply::envelope(BackendStack::kProfileJson));
        ui.item(sel::signIn::accessKeyField)->setProperty("text", QStringLiteral("good-key"));
        input->forceActiveFocus();
        QTest::keyClick(ui.fixture.window(), Qt::Key_Return);
        // Storing follows the profile answer and is not finished when the key press returns, hence
        // the wait before the stored key is read.
        QTRY_VERIFY_WITH_TIMEOUT(ui.stack.keys->isSignedIn(), 20000);
        QCOMPARE(ui.stack.storedKey(), std::optional<QString>(QStringLiteral("good-key")));
    }

    // The waiting card while the link is open and while the key is checked,
    // then the success view.
    void telegramWaitingThenSuccess()
    {
        Ui ui;
        ScriptedReply slowProfile = ScriptedReply::envelope(BackendStack::kProfileJson);
        // Holds the run in "validating" for 400 ms, long enough for the retrying compare below to
        // catch that state and for the card to be checked in it.
        slowProfile.delay = 400ms;
        ui.stack.backend.route(BackendStack::kProfilePath, slowProfile);
        ScriptedReply pending = telegramPollReply("pending");
        // A standing reply, not a queued one: the page stays in the waiting state for as many
        // polls as the checks take.
        ui.stack.backend.route(BackendStack::kCompletePath, pending);
        QVERIFY(ui.fixture.load(QStringLiteral("TelegramSignInScreen {}")));

        // Two polls show that one "pending" does not end the wait. The bound is open because
        // polling goes on every 20 ms.
        QTRY_VERIFY_WITH_TIMEOUT(ui.stack.calls(BackendStack::kCompletePath) >= 2, 20000);
        QVERIFY(ui.shown(sel::signIn::telegramLoginCard));
        QVERIFY(!ui.shown(sel::signIn::telegramLoginResult));
        QCOMPARE(ui.text("telegramCardTitle"), QStringLiteral("Opening Telegram..."));
        QCOMPARE(ui.item("telegramRetryButton")->property("label").toString(), QStringLiteral("Sign in with Telegram"));
        // Loading the page was enough to start the run, as nothing was clicked. The list holds
        // exactly one link, in the app form, with the start value of session "s1".
        QCOMPARE(ui.stack.links->opened, QList<QUrl>{QUrl(QStringLiteral("tg://resolve?domain=norva_bot&start=s1"))});
        ui.savePng(QStringLiteral("telegram_waiting"));

        // The retry button starts a new session and opens its link.
        ui.stack.backend.route(BackendStack::kStartPath,
                               ScriptedReply::envelope(telegramStartReply(QStringLiteral("s2"))));
        QVERIFY(ui.click("telegramRetryButton"));
        // The id changes once the second start reply has been taken in, so this wait also covers
        // the request behind the button.
        QTRY_COMPARE_WITH_TIMEOUT(ui.telegram()->loginSessionId(), std::optional<QString>(QStringLiteral("s2")), 20000);
        QCOMPARE(ui.stack.links->opened.size(), 2);

        // The confirmation is routed only now, so the polls of "s2" were still answered with
        // "pending" during the checks above.
        ui.stack.backend.route(BackendStack::kCompletePath, telegramPollReply("confirmed", "issued-key"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.telegram()->state(), TelegramAuthState::validating, 20000);
        // A confirmed link is not yet a sign-in: while the profile request is open, the page still
        // shows the card and no result.
        QVERIFY(ui.shown(sel::signIn::telegramLoginCard));
        QTRY_COMPARE_WITH_TIMEOUT(ui.telegram()->state(), TelegramAuthState::success, 20000);
        // The controller's state can be ahead of the window, so the swap from card to result gets
        // time to finish before it is checked.
        ui.fixture.settle();
        QVERIFY(!ui.shown(sel::signIn::telegramLoginCard));
        QVERIFY(ui.shown(sel::signIn::telegramLoginResult));
        QCOMPARE(ui.text(sel::signIn::telegramResultTitle), QStringLiteral("You're signed in"));
        QCOMPARE(ui.text("telegramResultText"), QStringLiteral("You can close this page"));
        QVERIFY(ui.shown(sel::signIn::telegramResultPrimary));
        // Help belongs to the failure view; telegramFailure checks the opposite.
        QVERIFY(!ui.shown("telegramResultHelp"));
        QVERIFY(ui.stack.keys->isSignedIn());
        ui.savePng(QStringLiteral("telegram_success"));
    }

    // The result view is the same as after a success, with other texts and two more controls, the
    // help button and the close icon.
    void telegramFailure()
    {
        Ui ui;
        ui.stack.backend.route(BackendStack::kCompletePath, telegramPollReply("expired"));
        QVERIFY(ui.fixture.load(QStringLiteral("TelegramSignInScreen {}")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.telegram()->state(), TelegramAuthState::error, 20000);
        ui.fixture.settle();
        QVERIFY(ui.shown(sel::signIn::telegramLoginResult));
        QCOMPARE(ui.text(sel::signIn::telegramResultTitle), QStringLiteral("Sign-in failed"));
        QCOMPARE(ui.text("telegramResultText"), QStringLiteral("Try again or restart the app"));
        QVERIFY(ui.shown(sel::signIn::telegramResultPrimary));
        QVERIFY(ui.shown("telegramResultHelp"));
        QVERIFY(ui.shown("telegramResultClose"));
        QVERIFY(!ui.stack.keys->isSignedIn());
        ui.savePng(QStringLiteral("telegram_failure"));
    }

    // --- through the router, from "/auth" to "/home" -------------------------
    void accessKeyFromAuthToHome()
    {
        AppUi ui;
        QVERIFY(ui.root);
        // The constructor asked for "/home", so this is the redirect for a signed-out user at
        // work.
        QCOMPARE(ui.router().location(), QStringLiteral("/auth"));
        QVERIFY(ui.shown("signInScreen"));
        ui.item(sel::signIn::accessKeyField)->setProperty("text", QStringLiteral("  key-42 "));
        QVERIFY(ui.click(sel::signIn::continueButton));
        // No further click is needed: on "/auth" the sign-in alone moves the router on. The
        // Telegram page behaves differently, see telegramFromAuthToHome.
        QTRY_COMPARE_WITH_TIMEOUT(ui.router().location(), QStringLiteral("/home"), 20000);
        QCOMPARE(ui.stack.storedKey(), std::optional<QString>(QStringLiteral("key-42")));
        QCOMPARE(ui.stack.lastKeyHeader(BackendStack::kProfilePath), std::optional<QByteArray>("key-42"));
    }

    void telegramFromAuthToHome()
    {
        AppUi ui;
        // The queued reply is used up first and the standing route answers after it, so the run
        // sees one "pending" and then the confirmation.
        ui.stack.backend.enqueue(BackendStack::kCompletePath, telegramPollReply("pending"));
        ui.stack.backend.route(BackendStack::kCompletePath, telegramPollReply("confirmed", "issued-key"));
        QVERIFY(ui.click(sel::signIn::telegramSignInButton));
        // Compared without waiting: the click itself changes the location.
        QCOMPARE(ui.router().location(), QStringLiteral("/telegram"));
        // Signed in while the page shows: the router leaves "/telegram" alone.
        QTRY_COMPARE_WITH_TIMEOUT(ui.telegram()->state(), TelegramAuthState::success, 20000);
        QVERIFY(ui.stack.keys->isSignedIn());
        ui.fixture.settle();
        // Checked after settling, so that a redirect which comes late would be noticed too.
        QCOMPARE(ui.router().location(), QStringLiteral("/telegram"));
        QVERIFY(ui.shown(sel::signIn::telegramLoginResult));
        QVERIFY(!ui.shown("telegramResultHelp"));
        QVERIFY(ui.click(sel::signIn::telegramResultPrimary));
        QCOMPARE(ui.router().location(), QStringLiteral("/home"));
    }

    // "Cancel" while waiting: the form again; the flow polls on, and a later
    // confirmation still lands on "/home".
    void telegramCancelThenConfirmation()
    {
        AppUi ui;
        ui.stack.backend.route(BackendStack::kCompletePath, telegramPollReply("pending"));
        QVERIFY(ui.click(sel::signIn::telegramSignInButton));
        QTRY_VERIFY_WITH_TIMEOUT(ui.stack.calls(BackendStack::kCompletePath) >= 1, 20000);
        QVERIFY(ui.click(sel::signIn::telegramCancelButton));
        QCOMPARE(ui.router().location(), QStringLiteral("/auth"));
        // Counted after the cancel. One poll may already have been under way then, so the next
        // line asks for two more: from 3 it waits for 5.
        const int polls = ui.stack.calls(BackendStack::kCompletePath);
        QTRY_VERIFY_WITH_TIMEOUT(ui.stack.calls(BackendStack::kCompletePath) > polls + 1, 20000);
        ui.stack.backend.route(BackendStack::kCompletePath, telegramPollReply("confirmed", "late-key"));
        // The user is on "/auth" again when the key arrives, so the router's own redirect applies
        // here, unlike on "/telegram".
        QTRY_COMPARE_WITH_TIMEOUT(ui.router().location(), QStringLiteral("/home"), 20000);
        QCOMPARE(ui.stack.storedKey(), std::optional<QString>(QStringLiteral("late-key")));
    }

    // The failure view: "Close" and the close icon lead back to the form;
    // "Need help?" opens the support dialog for "auth", as on the form.
    void telegramFailureButtons_data()
    {
        // The button column holds object names. An empty supportSource means that no dialog may
        // open.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("supportSource");
        QTest::newRow("Close") << "telegramResultPrimary"
                               << "/auth"
                               << "";
        QTest::newRow("close icon") << "telegramResultClose"
                                    << "/auth"
                                    << "";
        // The dialog opens above the page, so the location stays "/telegram".
        QTest::newRow("Need help?") << "telegramResultHelp"
                                    << "/telegram"
                                    << "auth";
    }

    void telegramFailureButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, location);
        QFETCH(QString, supportSource);
        AppUi ui;
        // A failing poll ends the run in the error state just as an expired link does.
        ui.stack.backend.route(BackendStack::kCompletePath, ScriptedReply::withStatus(500));
        QVERIFY(ui.click(sel::signIn::telegramSignInButton));
        QTRY_COMPARE_WITH_TIMEOUT(ui.telegram()->state(), TelegramAuthState::error, 20000);
        ui.fixture.settle();
        QVERIFY(ui.click(button.toLatin1().constData()));
        QCOMPARE(ui.router().location(), location);
        QCOMPARE(ui.supportSource(), supportSource);
        // The dialog count follows from the source: "auth" means one dialog, an empty source none.
        QCOMPARE(ui.dialogs(), supportSource.isEmpty() ? 0 : 1);
        QVERIFY(!ui.stack.keys->isSignedIn());
    }

    // The source is "auth", the same as from the failure view, and the form stays the current page
    // underneath the dialog.
    void needHelpOnTheForm()
    {
        AppUi ui;
        QVERIFY(ui.click(sel::shared::needHelpButton));
        QCOMPARE(ui.supportSource(), QStringLiteral("auth"));
        QCOMPARE(ui.dialogs(), 1);
        QCOMPARE(ui.router().location(), QStringLiteral("/auth"));
    }

    // Drives the line by keyboard: with the focus on it, Return has to act like a click.
    void privacyLinkOpensThePrivacyPage()
    {
        AppUi ui;
        QQuickItem *line = ui.item("privacyLine");
        QVERIFY(line);
        line->forceActiveFocus();
        QTest::keyClick(ui.fixture.window(), Qt::Key_Return);
        ui.fixture.settle();
        QCOMPARE(ui.stack.links->opened.size(), 1);
        // The expected address comes from the remote config in the same container, so the test
        // follows the configured value instead of repeating it.
        QCOMPARE(ui.stack.links->opened.front().toString(),
                 ui.stack.container->read(remoteConfigProvider)->state().privacyUrl);
    }
};

// The views need a window, and with it a GUI application, even when run headless.
NORVA_TEST_MAIN(TestSignInScreens)
#include "tst_sign_in_screens.moc"
