// Signing in with a typed access key, through the sign-in form, against the
// scripted HTTPS backend on loopback: what is sent, stored, emitted and shown.

#include "backend/subscription_profile.h"
#include "core/async.h"
#include "fakes/backend_stack.h"
#include "sign_in/access_key_sign_in.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace norva;
using namespace norva::fakes;
using namespace std::chrono_literals;

namespace {

// Stands for an absent optional in the data table, where a QString column can't hold std::nullopt.
// An empty string would not do, because QCOMPARE treats a null and an empty QString as equal, so
// "no key" and "an empty key" would look the same.
const QString kNone = QStringLiteral("<none>");

QString orNone(const std::optional<QString> &text)
{
    return text ? *text : kNone;
}

// Joins the recorded sign-in events so that one table column can check both their order and their
// number: {true, false} becomes "true,false", and no events at all gives "".
QString events(const std::vector<bool> &list)
{
    QStringList out;
    for (bool b : list)
        out << (b ? QStringLiteral("true") : QStringLiteral("false"));
    return out.join(QLatin1Char(','));
}

// Every status but 200 gets the same error body, so differences between the failure rows come from
// the status alone. The "refused" row passes 0 here, but its connection is refused, so that reply
// is never sent.
ScriptedReply profileReply(int status)
{
    if (status == 200)
        return ScriptedReply::envelope(BackendStack::kProfileJson);
    return ScriptedReply::json("{\"code\":\"ERROR\",\"response\":null}", status);
}

} // namespace

// Each test builds its own BackendStack, so stored keys, call counts and events start afresh. Some
// tests go through SignInForm to check texts and loading, others call the controller directly to
// look at the state during and after a try.
class TestSignIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void submitAccessKey_data()
    {
        QTest::addColumn<QString>("storedBefore"); // kNone: signed out
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("status"); // the profile's answer; 0: connection refused
        QTest::addColumn<bool>("storeFailsWrites");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("signedInEvents");
        // An exact number of requests, or -1 where retries make the number open and at least one
        // is required.
        QTest::addColumn<int>("profileCalls");

        const QString invalid = QStringLiteral("Invalid access key");
        // The backend would answer 200 here, so the 0 calls show that a key of spaces alone is
        // turned down before a request is made.
        QTest::newRow("blank") << kNone << "   " << 200 << false << "Enter your access key" << kNone << false << ""
                               << 0;
        QTest::newRow("empty") << kNone << "" << 200 << false << "Enter your access key" << kNone << false << "" << 0;
        QTest::newRow("200, trimmed") << kNone << "  key-7 \t" << 200 << false << ""
                                      << "key-7" << true << "true" << 1;
        // These statuses all reject the key after a single call: they are not retried, unlike the
        // 500 below.
        for (int status : {401, 403, 404, 410})
            QTest::newRow(qPrintable(QStringLiteral("%1").arg(status)))
                << kNone << "key-7" << status << false << invalid << kNone << false << "" << 1;
        // A rejected try must not sign the user out. The sign-in state stays true throughout,
        // which is why no event is expected.
        QTest::newRow("401 keeps the old key") << "old-key"
                                               << "key-7" << 401 << false << invalid << "old-key" << true << "" << 1;
        // With 402 the key itself is accepted and stored; only the subscription has run out, and
        // that is reported elsewhere than in the form.
        QTest::newRow("402 signs in") << kNone << "key-7" << 402 << false << ""
                                      << "key-7" << true << "true" << 1;
        QTest::newRow("500") << kNone << "key-7" << 500 << false << "Server error, try again later" << kNone << false
                             << "" << -1;
        QTest::newRow("refused") << kNone << "key-7" << 0 << false << "No internet connection" << kNone << false << ""
                                 << 0;
        // The backend accepts the key but it can't be saved, so the whole sign-in fails: no
        // current key in memory and no event, just as if the key had been rejected.
        QTest::newRow("store refuses the write")
            << kNone << "key-7" << 200 << true << "Something went wrong" << kNone << false << "" << 1;
        QTest::newRow("402, store refuses the write")
            << kNone << "key-7" << 402 << true << "Something went wrong" << kNone << false << "" << 1;
    }

    void submitAccessKey()
    {
        QFETCH(QString, storedBefore);
        QFETCH(QString, field);
        QFETCH(int, status);
        QFETCH(bool, storeFailsWrites);
        QFETCH(QString, errorText);
        QFETCH(QString, storedAfter);
        QFETCH(bool, signedIn);
        QFETCH(QString, signedInEvents);
        QFETCH(int, profileCalls);

        BackendStack::Options options;
        // The option stays unset for kNone; otherwise the marker text itself would be stored as a
        // key.
        if (storedBefore != kNone)
            options.storedKey = storedBefore;
        options.refuseConnections = status == 0;
        BackendStack stack(options);
        stack.backend.route(BackendStack::kProfilePath, profileReply(status));
        stack.secure->failWrites = storeFailsWrites;

        SignInForm form(*stack.container);
        // Must be attached before the submission, or the switch to loading is missed. The
        // "refused" row also expects 2 changes although the backend counts 0 calls, so the check
        // below depends on the field being blank and not on profileCalls.
        QSignalSpy loading(&form, &SignInForm::loadingChanged);
        test::runTask(form.submitAccessKey(field), 20s);

        QCOMPARE(form.errorText(), errorText);
        QVERIFY(!form.loading());
        // The secure store and the key held in memory are checked separately, as a failed write
        // could leave them disagreeing.
        QCOMPARE(orNone(stack.storedKey()), storedAfter);
        QCOMPARE(stack.keys->isSignedIn(), signedIn);
        QCOMPARE(orNone(stack.keys->currentKey()), storedAfter);
        QVERIFY2(!stack.keys->pendingKey(), "a pending key was left behind");
        QVERIFY(!stack.container->read(accessKeySignInProvider)->busy());
        QCOMPARE(events(stack.signedInEvents), signedInEvents);
        if (profileCalls >= 0)
            QCOMPARE(stack.calls(BackendStack::kProfilePath), profileCalls);
        else
            QVERIFY(stack.calls(BackendStack::kProfilePath) >= 1); // retried
        // Loading went on and off exactly once when a request was made.
        QCOMPARE(loading.count(), field.trimmed().isEmpty() ? 0 : 2);
        // Rows without a request have no header to compare. The literal works because every row
        // that gets this far submits "key-7", the padded one included, which shows that the
        // trimmed key is sent. A row with another key needs this line changed.
        if (stack.calls(BackendStack::kProfilePath) > 0)
            QCOMPARE(stack.lastKeyHeader(BackendStack::kProfilePath), std::optional<QByteArray>("key-7"));
    }

    // Signed out, the followed profile calls nothing (there is no key to
    // send). A sign-in loads it with the committed key, the 402 one too, so
    // the shell shows what the new key's profile says.
    void profileLoadsAgainForTheNewKey_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("expired");
        QTest::newRow("200") << 200 << false;
        QTest::newRow("402") << 402 << true;
    }

    void profileLoadsAgainForTheNewKey()
    {
        QFETCH(int, status);
        BackendStack stack;
        stack.backend.route(BackendStack::kProfilePath, profileReply(status));
        // Both subscriptions are held to the end of the test so that the providers are still
        // followed when the key changes. The callbacks are empty because the values are read
        // directly below.
        Subscription follow = stack.container->listen(subscriptionProfileProvider, [](const auto &) {});
        Subscription expired = stack.container->listen(subscriptionExpiredProvider, [](bool) {});
        // Waits for the signed-out load to settle first. It ends in an auth failure with 0 calls,
        // which gives the later count of 2 a known starting point.
        QTRY_VERIFY_WITH_TIMEOUT(!stack.container->read(subscriptionProfileProvider).isLoading(), 20000);
        const auto signedOut = stack.container->read(subscriptionProfileProvider);
        QVERIFY(signedOut.hasError());
        QCOMPARE(failureKindOf(signedOut.errorPtr()), FailureKind::auth);
        QCOMPARE(stack.calls(BackendStack::kProfilePath), 0);
        const MaybeSignInFailure failure = test::runTask(
            stack.container->read(accessKeySignInProvider)->signInWithAccessKey(QStringLiteral("key-5")), 20s);
        QVERIFY(!failure);
        // The sign-in's own call, then the reload for the committed key.
        QTRY_COMPARE_WITH_TIMEOUT(stack.calls(BackendStack::kProfilePath), 2, 20000);
        // The count reaches 2 when the request arrives, which can be before its answer is handled,
        // so the expired flag is read only after loading has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!stack.container->read(subscriptionProfileProvider).isLoading(), 20000);
        QTEST(stack.container->read(subscriptionExpiredProvider), "expired");
        QCOMPARE(stack.lastKeyHeader(BackendStack::kProfilePath), std::optional<QByteArray>("key-5"));
        // A sign-out loads nothing.
        test::runTask(stack.container->read(authControllerProvider).signOut(), 20s);
        QTRY_VERIFY_WITH_TIMEOUT(!stack.container->read(subscriptionProfileProvider).isLoading(), 20000);
        QCOMPARE(stack.calls(BackendStack::kProfilePath), 2);
        // In the 402 row the flag was true until here, so signing out has to reset it.
        QVERIFY(!stack.container->read(subscriptionExpiredProvider));
    }

    // While the key is tried, requests carry it; afterwards the committed key
    // again, and the error text never holds the key.
    void pendingKeyGoesOutOnlyWhileTrying()
    {
        BackendStack::Options options;
        options.storedKey = QStringLiteral("old-key");
        BackendStack stack(options);
        stack.backend.route(BackendStack::kProfilePath, profileReply(401));
        auto *controller = stack.container->read(accessKeySignInProvider);
        QSignalSpy busy(controller, &AccessKeySignInController::busyChanged);
        // The task is not awaited yet: the checks that follow rely on the call running up to its
        // first suspension, with the pending key already set.
        auto task = controller->signInWithAccessKey(QStringLiteral("secret-new"));
        QVERIFY(controller->busy());
        QCOMPARE(stack.keys->keyInUse(), std::optional<QString>(QStringLiteral("secret-new")));
        // Still true because of the old key, which stays committed while the new one is tried.
        QVERIFY(stack.keys->isSignedIn());
        const MaybeSignInFailure failure = test::runTask(std::move(task), 20s);
        QVERIFY(failure);
        QCOMPARE(failure->kind(), FailureKind::auth);
        QVERIFY(!QString::fromUtf8(failure->what()).contains(QStringLiteral("secret-new")));
        QCOMPARE(stack.keys->keyInUse(), std::optional<QString>(QStringLiteral("old-key")));
        QCOMPARE(busy.count(), 2);
        QVERIFY(stack.signedInEvents.empty());
    }

    // The container goes while a key is being tried: the sign-in ends with
    // it, with no failure to show.
    void teardownWhileTryingAKey()
    {
        BackendStack stack;
        stack.backend.hold(QString::fromLatin1(BackendStack::kProfilePath));
        auto *controller = stack.container->read(accessKeySignInProvider);
        QCoro::Task<MaybeSignInFailure> task = controller->signInWithAccessKey(QStringLiteral("key-7"));
        // Shared with the waiting frame, which may outlive a failed check.
        auto outcome = std::make_shared<std::optional<QString>>();
        // Runs detached because the test has to destroy the container while the sign-in waits. The
        // lambda is mutable so that the captured task can be moved into co_await. An outcome
        // without a value means it is still waiting.
        spawnDetached(QStringLiteral("sign-in"), [outcome, task = std::move(task)]() mutable -> QCoro::Task<> {
            try {
                const MaybeSignInFailure failure = co_await std::move(task);
                *outcome = failure ? QStringLiteral("failure") : QStringLiteral("signed in");
            } catch (const TaskCancelled &) {
                *outcome = QStringLiteral("cancelled");
            }
        });
        // Resets the container only once the request has reached the backend, so the teardown hits
        // a sign-in that is truly under way.
        QTRY_VERIFY_WITH_TIMEOUT(stack.lastKeyHeader(BackendStack::kProfilePath).has_value(), 20000);
        stack.container.reset();
        // Also guards the next line, which dereferences first the shared pointer and then the
        // optional.
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(**outcome, QStringLiteral("cancelled"));
    }

    // A second submission while one runs is ignored; typing clears the error.
    void secondSubmissionIgnoredAndTypingClearsError()
    {
        BackendStack stack;
        ScriptedReply slow = profileReply(401);
        // Keeps the first submission running while the second is made; "b" must then return
        // without a request, leaving 1 call.
        slow.delay = 200ms;
        stack.backend.route(BackendStack::kProfilePath, slow);
        SignInForm form(*stack.container);
        auto first = form.submitAccessKey(QStringLiteral("a"));
        QVERIFY(form.loading());
        test::runTask(form.submitAccessKey(QStringLiteral("b")), 5s);
        test::runTask(std::move(first), 20s);
        QCOMPARE(stack.calls(BackendStack::kProfilePath), 1);
        QCOMPARE(form.errorText(), QStringLiteral("Invalid access key"));
        // Attached after the error was set, so it counts the clears alone: the first empties the
        // text and signals, the second finds nothing to clear and stays silent.
        QSignalSpy changed(&form, &SignInForm::errorTextChanged);
        form.clearError();
        QCOMPARE(form.errorText(), QString());
        form.clearError();
        QCOMPARE(changed.count(), 1);
    }

    // The page goes away while its key is tried: the result still commits,
    // and nothing touches the gone form.
    void pageLeftWhileTrying()
    {
        BackendStack stack;
        ScriptedReply slow = profileReply(200);
        slow.delay = 100ms;
        stack.backend.route(BackendStack::kProfilePath, slow);
        auto form = std::make_unique<SignInForm>(*stack.container);
        form->submit(QStringLiteral("key-9"));
        // No event loop runs between submit() and this line, so the delayed answer can't have been
        // handled before the form is gone.
        form.reset();
        QTRY_COMPARE_WITH_TIMEOUT(orNone(stack.storedKey()), QStringLiteral("key-9"), 20000);
        // Checked without waiting, since the pending key must be gone by the time the new key is
        // stored; busy may end a little later and is waited for.
        QVERIFY(!stack.keys->pendingKey());
        QTRY_VERIFY(!stack.container->read(accessKeySignInProvider)->busy());
    }

    void errorTextFollowsTheLanguage()
    {
        BackendStack stack;
        SignInForm form(*stack.container);
        test::runTask(form.submitAccessKey(QString()), 5s);
        QCOMPARE(form.errorText(), QStringLiteral("Enter your access key"));
        QSignalSpy changed(&form, &SignInForm::errorTextChanged);
        // Nothing is submitted again, so the error already showing has to change language and
        // signal it. The number of signals is left open.
        test::runTask(stack.container->read(appLocalizationProvider)->chooseLanguage(QStringLiteral("de")), 5s);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(form.errorText(), QStringLiteral("Gib deinen Zugangsschlüssel ein"));
    }
};

// The form is driven as a plain QObject without a window, so no GUI is needed. The moc include
// must follow because the Q_OBJECT class is defined in this source file.
NORVA_TEST_GUILESS_MAIN(TestSignIn)
#include "tst_sign_in.moc"
