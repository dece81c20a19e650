// Journeys into the client without the mouse, or without typing a key:
// - signing in through the Telegram bot: the login link goes to the link
//   opener, the stack answers "pending" to the first polls and then confirms
//   with the demo key, which is stored, and home is shown;
// - the keyboard alone: Tab to a control, Space or Enter to use it, Escape
//   to close a dialog, from the key field to a connected tunnel.

#include "e2e/e2e_app.h"
#include "sign_in/telegram_auth.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;

namespace {

const QString kPollPath = QStringLiteral("/api/v1/public/auth/tg/complete");

// The objectName of the item holding the keyboard focus, or of its nearest
// named ancestor.
QString focusedName(E2eApp &app)
{
    for (QQuickItem *item = app.window()->activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return QString();
}

// Presses Tab until the control `name` has the focus; false after a full
// round without it.
bool tabTo(E2eApp &app, const QString &name)
{
    for (int i = 0; i < 40; ++i) {
        if (focusedName(app) == name)
            return true;
        app.key(Qt::Key_Tab);
    }
    qWarning().noquote() << "Tab never reached" << name << "; focus is on" << focusedName(app);
    return false;
}

} // namespace

class TestE2eTelegram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void telegramSignInThroughThePollFlow()
    {
        DemoStack::Options stackOptions;
        stackOptions.telegramPendingPolls = 2;
        DemoStack stack(stackOptions);
        stack.start();
        E2eApp::Options options;
        options.extra.push_back(telegramPollIntervalProvider.overrideWithValue(100ms));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));

        QVERIFY(app.click(sel::signIn::telegramSignInButton));
        QVERIFY(app.waitForLocation(QStringLiteral("/telegram")));
        QVERIFY(app.waitShown(sel::signIn::telegramLoginCard));
        // The bot's login link is opened, with the session the stack made.
        QVERIFY(QTest::qWaitFor([&]() { return !app.links->opened.isEmpty(); }, kPatienceMs));
        QCOMPARE(app.links->opened.size(), 1);
        const QUrl link = app.links->opened.first();
        // (the bot's web link, opened in the Telegram app)
        QCOMPARE(link.toString(), QStringLiteral("tg://resolve?domain=NorvaZorudirDemoBot&start=demo-login-1"));
        QVERIFY(!app.storedKey());

        // Two pending answers, then the confirmation with the demo key.
        QVERIFY(app.waitShown(sel::signIn::telegramLoginResult));
        QCOMPARE(stack.requestsTo(kPollPath).size(), 3);
        QCOMPARE(app.text(sel::signIn::telegramResultTitle), QStringLiteral("You're signed in"));
        QCOMPARE(app.storedKey(), QString::fromLatin1(DemoStack::kDemoAccessKey));

        // On to home, signed in: the profile and the locations load with the key.
        QVERIFY(app.click(sel::signIn::telegramResultPrimary));
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.waitShown(sel::shell::navBar));
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Disconnected")));
        const auto profile = stack.requestsTo(QStringLiteral("/api/v1/public/subscription/profile"));
        QVERIFY(!profile.isEmpty());
        QCOMPARE(profile.last().header(QByteArrayLiteral("X-Access-Key")), QByteArray(DemoStack::kDemoAccessKey));
        // No more polls once confirmed.
        const qsizetype polls = stack.requestsTo(kPollPath).size();
        app.settle();
        QCOMPARE(stack.requestsTo(kPollPath).size(), polls);
    }

    void keyboardOnlySignInAndConnect()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
        QVERIFY(app.waitShown(sel::signIn::accessKeyField));
        app.settle();

        // "Need help?" by Tab and Space opens the support dialog; Escape closes it.
        QVERIFY(tabTo(app, sel::shared::needHelpButton));
        app.key(Qt::Key_Space);
        QVERIFY(app.waitShown(sel::settings::supportDialogBody));
        app.key(Qt::Key_Escape);
        QVERIFY(app.waitHidden(sel::settings::supportDialogBody));
        QCOMPARE(app.location(), QStringLiteral("/auth"));

        // The key typed into the field reached by Tab, sent with the
        // continue button (Tab, then Enter).
        QVERIFY(tabTo(app, sel::kit::fieldInput));
        app.type(QString::fromLatin1(DemoStack::kDemoAccessKey));
        QVERIFY(tabTo(app, sel::signIn::continueButton));
        app.key(Qt::Key_Return);
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QCOMPARE(app.storedKey(), QString::fromLatin1(DemoStack::kDemoAccessKey));
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));

        // The power button by Tab and Space.
        QVERIFY(tabTo(app, sel::home::connectionToggle));
        app.key(Qt::Key_Space);
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QCOMPARE(stack.connectRequests().size(), 1);

        // The settings tab by Tab and Enter, the sign-out dialog by Tab and
        // Space, and Escape dismisses it without signing out.
        QVERIFY(tabTo(app, QStringLiteral("navItem3")));
        app.key(Qt::Key_Return);
        QVERIFY(app.waitForLocation(QStringLiteral("/settings")));
        QVERIFY(tabTo(app, sel::shared::signOutButton));
        app.key(Qt::Key_Space);
        QVERIFY(app.waitShown(sel::settings::signOutConfirmation));
        app.key(Qt::Key_Escape);
        QVERIFY(app.waitHidden(sel::settings::signOutConfirmation));
        QCOMPARE(app.location(), QStringLiteral("/settings"));
        QCOMPARE(app.storedKey(), QString::fromLatin1(DemoStack::kDemoAccessKey));
    }
};

NORVA_TEST_MAIN(TestE2eTelegram)
#include "tst_e2e_telegram.moc"
