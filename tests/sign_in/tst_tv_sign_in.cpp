// The TV layout's sign-in page against the scripted HTTPS backend on
// loopback, driven by key events alone: signing in with a typed key, the
// QR code of the Telegram login link (never opened on a TV), the waiting
// panel while a confirmed login is checked, and the error panel with its
// "Try again".
//
// With NORVA_PNG_DIR set, the main states are also written there as PNGs.

#include "core/client_environment.h"
#include "core/router.h"
#include "fakes/backend_stack.h"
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

BackendStack::Options tvOptions()
{
    ClientEnvironment environment;
    environment.deviceId = QStringLiteral("device-1");
    environment.appVersion = QStringLiteral("2.0.1");
    environment.isTv = true;
    BackendStack::Options options;
    options.extra.push_back(telegramPollIntervalProvider.overrideWithValue(20ms));
    options.extra.push_back(clientEnvironmentProvider.overrideWithValue(environment));
    return options;
}

const char *kTvAppView = R"(
FocusScope {
    focus: true
    RouterView { anchors.fill: parent; focus: true }
    DialogHost { objectName: "dialogHost"; anchors.fill: parent }
    ToastHost { anchors.fill: parent }
})";

// The TV client's window over the scripted backend, on the sign-in page.
struct TvUi {
    explicit TvUi(ScriptedReply poll) : stack(tvOptions()), fixture(*stack.container)
    {
        stack.backend.route(BackendStack::kStartPath,
                            ScriptedReply::envelope(telegramStartReply(QStringLiteral("s1"))));
        stack.backend.route(BackendStack::kProfilePath, ScriptedReply::envelope(BackendStack::kProfileJson));
        stack.backend.route(BackendStack::kCompletePath, std::move(poll));
        fixture.window()->resize(1920, 1080);
        root = fixture.load(QString::fromLatin1(kTvAppView));
        router().go(QStringLiteral("/home")); // signed out: the sign-in page
        settle();
    }

    // The page's Telegram run keeps polling; it is ended before the stack
    // goes, so that no poll is in flight when the API client is destroyed.
    ~TvUi()
    {
        TelegramAuthController *auth = telegram();
        if (auth->state() == TelegramAuthState::opening || auth->state() == TelegramAuthState::validating) {
            stack.backend.route(BackendStack::kCompletePath, telegramPollReply("expired"));
            const bool ended = QTest::qWaitFor(
                [auth]() {
                    return auth->state() == TelegramAuthState::error || auth->state() == TelegramAuthState::success;
                },
                10000);
            if (!ended)
                qWarning("the Telegram run did not end");
        }
        test::flushEvents();
    }

    AppRouter &router() const { return *stack.container->read(routerProvider); }
    TelegramAuthController *telegram() const { return stack.container->read(telegramAuthControllerProvider); }
    QQuickItem *item(const QString &name) const { return fixture.find(name); }
    bool shown(const QString &name) const { return fixture.shown(name); }
    QString focused() const
    {
        QQuickItem *focus = fixture.window()->activeFocusItem();
        return focus ? focus->objectName() : QString();
    }
    int dialogs() const { return fixture.dialogs(); }
    void settle() { fixture.settle(); }
    void key(Qt::Key key) { fixture.key(key); }
    void type(const char *text) { fixture.type(QString::fromLatin1(text)); }
    void savePng(const QString &name)
    {
        const QString dir = qEnvironmentVariable("NORVA_PNG_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        fixture.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    BackendStack stack;
    QmlFixture fixture;
    QQuickItem *root = nullptr;
};

} // namespace

class TestTvSignIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Keys only: into the field, a refused key shows its failure, typing
    // clears it, Down reaches "Sign in", and an accepted key leads home.
    // Meanwhile the QR code shows the login link, which is never opened.
    void signInWithTypedKey()
    {
        TvUi ui(telegramPollReply("pending"));
        QCOMPARE(ui.router().location(), QStringLiteral("/auth"));
        QVERIFY(ui.shown(QStringLiteral("tvSignInScreen")));
        QCOMPARE(ui.focused(), QStringLiteral("tvAccessKeyField"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("qrData:https://t.me/norva_bot?start=s1")), 20000);
        QVERIFY(!ui.shown(QStringLiteral("tvSignInQrSpinner")));
        QVERIFY(ui.stack.links->opened.isEmpty());
        ui.savePng(QStringLiteral("tv_sign_in"));

        ScriptedReply refused = ScriptedReply::withStatus(401);
        refused.delay = 300ms;
        ui.stack.backend.route(BackendStack::kProfilePath, refused);
        ui.key(Qt::Key_Return);
        QCOMPARE(ui.focused(), sel::kit::tvTextFieldInput);
        ui.type("wrong-key");
        ui.key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(ui.item(QStringLiteral("tvAccessKeyField"))->property("errorText").toString(),
                                  QStringLiteral("Invalid access key"), 20000);
        QCOMPARE(ui.stack.lastKeyHeader(BackendStack::kProfilePath), std::optional<QByteArray>("wrong-key"));
        ui.savePng(QStringLiteral("tv_sign_in_error"));

        for (int i = 0; i < 9; ++i)
            QTest::keyClick(ui.fixture.window(), Qt::Key_Backspace);
        QCOMPARE(ui.item(QStringLiteral("tvAccessKeyField"))->property("errorText").toString(), QString());
        ui.type("good-key");
        ui.stack.backend.route(BackendStack::kProfilePath, ScriptedReply::envelope(BackendStack::kProfileJson));
        ui.key(Qt::Key_Down);
        QCOMPARE(ui.focused(), QStringLiteral("tvSignInButton"));
        ui.key(Qt::Key_Select);
        QTRY_COMPARE_WITH_TIMEOUT(ui.router().location(), QStringLiteral("/home"), 20000);
        QCOMPARE(ui.stack.storedKey(), std::optional<QString>(QStringLiteral("good-key")));
        ui.settle();
        QVERIFY(ui.shown(sel::shell::tvMainShell));
        QCOMPARE(ui.dialogs(), 0);
    }

    // A run that ends in error shows the error panel (the waiting panel of
    // the check goes first); "Try again" closes it and starts a new run with
    // a new code. Back closes the error panel too.
    void errorPanelAndTryAgain()
    {
        TvUi ui(telegramPollReply("pending"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("qrData:https://t.me/norva_bot?start=s1")), 20000);
        // Confirmed without a key: the check fails at once.
        ui.stack.backend.route(BackendStack::kCompletePath, telegramPollReply("confirmed"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("tvSignInErrorPanel")), 20000);
        ui.settle();
        QVERIFY(!ui.item(QStringLiteral("tvReadingCodePanel")));
        QCOMPARE(ui.dialogs(), 1);
        QCOMPARE(ui.focused(), sel::kit::messagePanelPrimary);
        QCOMPARE(ui.item(sel::kit::messagePanelTitle)->property("text").toString(),
                 QStringLiteral("Could not sign in"));
        ui.savePng(QStringLiteral("tv_sign_in_failed"));

        ui.stack.backend.route(BackendStack::kCompletePath, telegramPollReply("pending"));
        ui.stack.backend.route(BackendStack::kStartPath,
                               ScriptedReply::envelope(telegramStartReply(QStringLiteral("s2"))));
        ui.key(Qt::Key_Return);
        QCOMPARE(ui.dialogs(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("qrData:https://t.me/norva_bot?start=s2")), 20000);
        QCOMPARE(ui.stack.calls(BackendStack::kStartPath), 2);
        QCOMPARE(ui.focused(), QStringLiteral("tvAccessKeyField"));

        // The second run fails too; Back closes the panel without a new run.
        ui.stack.backend.route(BackendStack::kCompletePath, telegramPollReply("expired"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("tvSignInErrorPanel")), 20000);
        ui.settle();
        ui.key(Qt::Key_Back);
        QCOMPARE(ui.dialogs(), 0);
        QCOMPARE(ui.stack.calls(BackendStack::kStartPath), 2);
        QCOMPARE(ui.router().location(), QStringLiteral("/auth"));
        QVERIFY(ui.stack.links->opened.isEmpty());
    }

    // A login confirmed in Telegram signs in and leads home; no panel stays.
    void telegramConfirmationLeadsHome()
    {
        TvUi ui(telegramPollReply("pending"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("qrData:https://t.me/norva_bot?start=s1")), 20000);
        ui.stack.backend.route(BackendStack::kCompletePath, telegramPollReply("confirmed", "issued-key"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.router().location(), QStringLiteral("/home"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(ui.telegram()->state(), TelegramAuthState::success, 20000);
        ui.settle();
        QCOMPARE(ui.dialogs(), 0);
        QCOMPARE(ui.stack.storedKey(), std::optional<QString>(QStringLiteral("issued-key")));
    }
};

NORVA_TEST_MAIN(TestTvSignIn)
#include "tst_tv_sign_in.moc"
