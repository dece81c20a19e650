// The Telegram sign-in: the link functions as tables, and the controller's
// runs against the scripted HTTPS backend on loopback with a short poll
// interval.

#include "backend/telegram_links.h"
#include "core/external_link.h"
#include "core/redactor.h"
#include "fakes/backend_stack.h"
#include "fakes/recording_link_opener.h"
#include "sign_in/telegram_auth.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QLoggingCategory>
#include <QTest>

using namespace norva;
using namespace norva::fakes;
using namespace std::chrono_literals;

// Lets the optional travel through QTest's data tables, where an absent start value and a present
// but empty one are separate cases.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Global because a Qt message handler is a plain function and cannot carry a pointer to the test.
// The test that installs the handler clears the list first.
QStringList g_backendLog;
QtMessageHandler g_previousHandler = nullptr;
// Keeps a copy of the two categories and passes each message on to the handler that was there
// before, so the normal test output is not lost.
void captureBackendLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The flow logs as sign-in, the API client under it as backend.
    const QByteArray category(context.category ? context.category : "");
    if (category == "norva.backend" || category == "norva.sign_in")
        g_backendLog << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Makes "no value" visible in a compare, where an empty QString would look the same as a value
// that is present but empty.
const QString kAbsent = QStringLiteral("<none>");

QString orAbsent(const std::optional<QString> &text)
{
    return text ? *text : kAbsent;
}

// Fully encoded, because the tables are about the encoding: QUrl's default text form may show an
// escape such as %C3%BC as the character itself.
QStringList texts(const QList<QUrl> &urls)
{
    QStringList out;
    for (const QUrl &url : urls)
        out << url.toString(QUrl::FullyEncoded);
    return out;
}

// Fills the texts in without JSON escaping, so they must not contain quotes or backslashes. The
// result is the bare data; callers put it into the envelope.
QByteArray startReply(const QString &session, const QString &deeplink)
{
    return QStringLiteral("{\"login_session_id\":\"%1\",\"deeplink\":\"%2\"}").arg(session, deeplink).toUtf8();
}

// A null key leaves the "issued_key" field out, while "" sends it empty. The rows "no-key" and
// "empty-key" of runEndsInError depend on that difference.
ScriptedReply pollReply(const char *status, const char *key = nullptr)
{
    QByteArray body = QByteArray("{\"status\":\"") + status + "\"";
    if (key)
        body += QByteArray(",\"issued_key\":\"") + key + "\"";
    return ScriptedReply::envelope(body + "}");
}

// Finds the id by text search, so the body has to be compact JSON without a blank after the colon.
// In {"login_session_id":"s1"} the marker starts at 1 and is 20 long, so the id runs from 21 to
// the quote at 23. Without the field the result is empty and matches no session.
QString sessionOf(const RecordedRequest &request)
{
    const QByteArray body = request.body;
    const qsizetype at = body.indexOf("\"login_session_id\":\"");
    if (at < 0)
        return QString();
    const qsizetype from = at + qsizetype(qstrlen("\"login_session_id\":\""));
    return QString::fromUtf8(body.mid(from, body.indexOf('"', from) - from));
}

// A stack with a short poll interval and a recorder of the states.
struct Flow {
    // The options are taken by value and completed inside the initialiser, since the stack reads
    // them while it is being built.
    explicit Flow(BackendStack::Options options = {}, std::chrono::milliseconds interval = 20ms)
        : stack([&]() {
              options.extra.push_back(telegramPollIntervalProvider.overrideWithValue(interval));
              return options;
          }())
    {
        // The link says "login_s1" while the session is "s1", so an opened link shows that the
        // start value came from the deeplink and not from the session id.
        stack.backend.route(BackendStack::kStartPath,
                            ScriptedReply::envelope(startReply(
                                QStringLiteral("s1"), QStringLiteral("https://t.me/norva_bot?start=login_s1"))));
        stack.backend.route(BackendStack::kProfilePath, ScriptedReply::envelope(BackendStack::kProfileJson));
        controller = stack.container->read(telegramAuthControllerProvider);
        // Records changes only. A run that begins in "opening" adds no entry for it, which is why
        // the expected lists can begin with "validating". The lambda keeps a pointer to this Flow,
        // so the object must stay where it was built.
        QObject::connect(controller, &TelegramAuthController::stateChanged, controller,
                         [this]() { states << telegramAuthStateName(controller->state()); });
    }

    // Counts by session and not just by path, so tests with two runs can tell whose polls arrived.
    // It reads the backend's record and therefore still works after the container is gone.
    int pollsOf(const QString &session) const
    {
        int count = 0;
        for (const auto &request : stack.backend.requests())
            if (request.path == QLatin1String(BackendStack::kCompletePath) && sessionOf(request) == session)
                ++count;
        return count;
    }
    // Goes through the controller, so it must not be called once a test has reset the container;
    // the teardown tests read the recorded states instead.
    QString state() const { return telegramAuthStateName(controller->state()); }

    // Declared first: the states recorded while the stack goes down land in
    // a list that still exists.
    QStringList states;
    BackendStack stack;
    // Belongs to the container and is not deleted here.
    TelegramAuthController *controller = nullptr;
};

// Keeps order and repeats: a sign-in that is taken back reads "true,false", and no event at all
// gives an empty text.
QString pollEvents(const std::vector<bool> &list)
{
    QStringList out;
    for (bool b : list)
        out << (b ? QStringLiteral("true") : QStringLiteral("false"));
    return out.join(QLatin1Char(','));
}

} // namespace

// The link tables need no backend. The controller tests each build a Flow, call start and then
// wait: start's task ends once the run is under way, and the polling goes on after it.
class TestTelegramAuth : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // --- link functions -----------------------------------------------------
    void links_data()
    {
        // The bot column is the name read from the link; the other two are the links built from
        // that name and the start column.
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<QString>>("start");
        QTest::addColumn<QString>("bot");
        QTest::addColumn<QString>("appLink");
        QTest::addColumn<QString>("webLink");
        const std::optional<QString> none;
        const std::optional<QString> src(QStringLiteral("auth"));

        // The simplest form: the name goes into both links and the start value is added to each.
        QTest::newRow("plain name") << "norva_bot" << src << "norva_bot"
                                    << "tg://resolve?domain=norva_bot&start=auth"
                                    << "https://t.me/norva_bot?start=auth";
        // The blanks and the @ go, and without a start value neither link gets a start parameter.
        QTest::newRow("@ name, trimmed") << "  @norva_bot " << none << "norva_bot"
                                         << "tg://resolve?domain=norva_bot"
                                         << "https://t.me/norva_bot";
        // The link's own start=x is dropped: the start value given by the caller counts, not the
        // one in the link.
        QTest::newRow("tg resolve") << "tg://resolve?domain=norva_bot&start=x" << src << "norva_bot"
                                    << "tg://resolve?domain=norva_bot&start=auth"
                                    << "https://t.me/norva_bot?start=auth";
        // The first path segment is the name, so "/12" and the query are left out.
        QTest::newRow("short link with scheme and path") << "https://t.me/norva_bot/12?start=abc" << src << "norva_bot"
                                                         << "tg://resolve?domain=norva_bot&start=auth"
                                                         << "https://t.me/norva_bot?start=auth";
        QTest::newRow("short link, subdomain") << "https://www.t.me/norva_bot" << none << "norva_bot"
                                               << "tg://resolve?domain=norva_bot"
                                               << "https://t.me/norva_bot";
        QTest::newRow("short link without scheme") << "t.me/norva_bot/extra" << none << "norva_bot"
                                                   << "tg://resolve?domain=norva_bot"
                                                   << "https://t.me/norva_bot";
        // Without a start value from the caller, the link's own start=q is not used as a
        // replacement.
        QTest::newRow("short link, http, query") << "http://t.me/norva_bot?start=q" << none << "norva_bot"
                                                 << "tg://resolve?domain=norva_bot"
                                                 << "https://t.me/norva_bot";
        // There is no path segment to take a name from, so the text is kept whole as the name. The
        // odd links that follow pin down this fallback.
        QTest::newRow("short host without a path is no bot") << "https://t.me/" << none << "https://t.me/"
                                                             << "tg://resolve?domain=https://t.me/"
                                                             << "https://t.me/https://t.me/";
        // Form encoding: the blank becomes +, the slash %2F, and the tilde stays.
        QTest::newRow("start with a space and a slash")
            << "norva_bot" << std::optional<QString>(QStringLiteral("a b/c~d")) << "norva_bot"
            << "tg://resolve?domain=norva_bot&start=a+b%2Fc~d"
            << "https://t.me/norva_bot?start=a+b%2Fc~d";
        // The ü is encoded as its two UTF-8 bytes, C3 BC. & and = have to be escaped as well, or
        // they would split the query.
        QTest::newRow("start with non-ASCII")
            << "norva_bot" << std::optional<QString>(QStringLiteral("ü&=")) << "norva_bot"
            << "tg://resolve?domain=norva_bot&start=%C3%BC%26%3D"
            << "https://t.me/norva_bot?start=%C3%BC%26%3D";
        // The optional holds a value here, but an empty one; the links must look as if there were
        // none.
        QTest::newRow("empty start is no start") << "norva_bot" << std::optional<QString>(QString()) << "norva_bot"
                                                 << "tg://resolve?domain=norva_bot"
                                                 << "https://t.me/norva_bot";
        // These functions build links even for an empty name. Refusing to open such a link is left
        // to openTelegramLink, tested below.
        QTest::newRow("empty text") << "" << src << ""
                                    << "tg://resolve?domain=&start=auth"
                                    << "https://t.me/?start=auth";
        QTest::newRow("blank and @ only") << "  @ " << none << ""
                                          << "tg://resolve?domain="
                                          << "https://t.me/";
    }

    // Runs each row with and without the app link. The flag must not affect the web link, and
    // without the app the app link is absent rather than empty.
    void links()
    {
        QFETCH(QString, link);
        QFETCH(std::optional<QString>, start);
        QFETCH(QString, bot);
        QFETCH(QString, appLink);
        QFETCH(QString, webLink);
        QCOMPARE(telegramBotName(link), bot);
        const TelegramLinks both = telegramLinks(link, true, start);
        QCOMPARE(orAbsent(both.appLink), appLink);
        QCOMPARE(both.webLink, webLink);
        const TelegramLinks webOnly = telegramLinks(link, false, start);
        QVERIFY(!webOnly.appLink);
        QCOMPARE(webOnly.webLink, webLink);
    }

    void linksFromDeeplink_data()
    {
        // Unlike telegramLinks, which takes the start value from its caller, this function carries
        // over the one in the deeplink.
        QTest::addColumn<QString>("deeplink");
        QTest::addColumn<QString>("appLink");
        QTest::addColumn<QString>("webLink");
        QTest::newRow("short link with start") << " https://t.me/norva_bot?start=login_42 "
                                               << "tg://resolve?domain=norva_bot&start=login_42"
                                               << "https://t.me/norva_bot?start=login_42";
        // a+b%2Fc is read as "a b/c" and written as a+b%2Fc again. Encoding the raw text a second
        // time would turn %2F into %252F.
        QTest::newRow("encoded start is decoded, then encoded again") << "https://t.me/norva_bot?start=a+b%2Fc"
                                                                      << "tg://resolve?domain=norva_bot&start=a+b%2Fc"
                                                                      << "https://t.me/norva_bot?start=a+b%2Fc";
        // The app form works as input too and yields the matching web link.
        QTest::newRow("tg link") << "tg://resolve?domain=norva_bot&start=s"
                                 << "tg://resolve?domain=norva_bot&start=s"
                                 << "https://t.me/norva_bot?start=s";
        QTest::newRow("no start") << "https://t.me/norva_bot"
                                  << "tg://resolve?domain=norva_bot"
                                  << "https://t.me/norva_bot";
        // An empty deeplink gives no links at all, not links without a name.
        QTest::newRow("empty") << "" << kAbsent << kAbsent;
    }

    void linksFromDeeplink()
    {
        QFETCH(QString, deeplink);
        QFETCH(QString, appLink);
        QFETCH(QString, webLink);
        const auto links = telegramLinksFromDeeplink(deeplink);
        // The app link shows as absent in two cases, no result or a result without an app link;
        // the web link compare below tells them apart.
        QCOMPARE(links ? orAbsent(links->appLink) : kAbsent, appLink);
        QCOMPARE(links ? links->webLink : kAbsent, webLink);
    }

    void launchFirstAvailable_data()
    {
        // The two flags say what the platform can open, by scheme. The app link comes first, so
        // the browser gets its turn only when the app cannot open it.
        QTest::addColumn<bool>("appOpens");
        QTest::addColumn<bool>("webOpens");
        QTest::addColumn<QString>("opened");
        QTest::newRow("app installed") << true << true << "tg://resolve?domain=b&start=s";
        QTest::newRow("no app: the browser") << false << true << "https://t.me/b?start=s";
        QTest::newRow("nothing opens") << false << false << "";
    }

    void launchFirstAvailable()
    {
        QFETCH(bool, appOpens);
        QFETCH(bool, webOpens);
        QFETCH(QString, opened);
        test::RecordingLinkOpener recorder;
        // Captures the fetched flags by reference, which is fine because the recorder does not
        // outlive this function.
        recorder.openable = [&](const QUrl &url) { return url.scheme() == QLatin1String("tg") ? appOpens : webOpens; };
        const auto result = openLoginLink(recorder, QStringLiteral("https://t.me/b?start=s"));
        // The opened links are joined, so opening both would show up as two addresses in one text.
        // An empty result stands for nothing opened.
        QCOMPARE(texts(recorder.opened).join(QLatin1Char(' ')), opened);
        QCOMPARE(result.value_or(QString()), opened);
    }

    // The one table of the web links the screens open: the expired screen
    // ("expired"), the settings screen ("settings") and the support dialog
    // (its source, or none). Only the web link, also for a "tg:" link.
    void openTelegramLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<QString>>("start");
        QTest::addColumn<QString>("opened"); // empty: the platform is not even asked
        // start("") gives an optional with an empty text, which is not the same input as the
        // optional without a value in the row "no start value".
        const auto start = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };
        QTest::newRow("short link") << "https://t.me/norva_bot" << start("expired")
                                    << "https://t.me/norva_bot?start=expired";
        // The link's own query is dropped and only the given start value is added.
        QTest::newRow("no scheme, a query of its own")
            << "t.me/norva_bot?x=1" << start("expired") << "https://t.me/norva_bot?start=expired";
        QTest::newRow("at name, blanks around")
            << " @norva_bot " << start("settings") << "https://t.me/norva_bot?start=settings";
        QTest::newRow("tg link: still the web link")
            << "tg://resolve?domain=norva_support" << start("auth") << "https://t.me/norva_support?start=auth";
        QTest::newRow("blank and slash encoded")
            << "norva_help" << start("a b/c") << "https://t.me/norva_help?start=a+b%2Fc";
        QTest::newRow("empty start value adds none")
            << "tg://resolve?domain=norva_help" << start("") << "https://t.me/norva_help";
        QTest::newRow("no start value") << "https://t.me/norva_help" << std::optional<QString>()
                                        << "https://t.me/norva_help";
        // Here a link without a name opens nothing, although telegramLinks would build an address
        // from it.
        QTest::newRow("empty link names nobody") << "" << start("expired") << "";
        QTest::newRow("blank link names nobody") << "  " << start("auth") << "";
    }
    void openTelegramLink()
    {
        QFETCH(QString, link);
        QFETCH(std::optional<QString>, start);
        QFETCH(QString, opened);
        auto recorder = std::make_shared<test::RecordingLinkOpener>();
        // With every address openable, a wrong try of the app link would succeed and so appear in
        // the list.
        recorder->openable = [](const QUrl &) { return true; }; // a Telegram app is installed too
        ProviderContainer container({linkOpenerProvider.overrideWithValue(recorder)});
        test::runTask(norva::openTelegramLink(container, link, start));
        // An empty cell has to become an empty list; a list with one empty text would not equal
        // it.
        const QStringList expected = opened.isEmpty() ? QStringList{} : QStringList{opened};
        QCOMPARE(texts(recorder->opened), expected);
        // What was asked counts as well as what was opened: the app link must not even be tried,
        // and an empty link must not reach the platform.
        QCOMPARE(texts(recorder->asked), expected);
    }

    void openTelegramLinkOpensNothingThePlatformCannotOpen()
    {
        auto recorder = std::make_shared<test::RecordingLinkOpener>();
        // The recorder notes the question but opens nothing. One entry in "asked" also shows that
        // no other form of the link is tried after the refusal.
        recorder->refuse = true;
        ProviderContainer container({linkOpenerProvider.overrideWithValue(recorder)});
        test::runTask(norva::openTelegramLink(container, QStringLiteral("norva_bot"), QStringLiteral("settings")));
        QCOMPARE(texts(recorder->asked), QStringList{QStringLiteral("https://t.me/norva_bot?start=settings")});
        QVERIFY(recorder->opened.isEmpty());
    }

    // --- the controller -----------------------------------------------------
    void pendingThenConfirmedSignsIn()
    {
        Flow flow;
        // Four queued replies and no standing route: three times "pending", then the confirmation.
        // That makes the poll count below exactly 4.
        for (int i = 0; i < 3; ++i)
            flow.stack.backend.enqueue(BackendStack::kCompletePath, pollReply("pending"));
        flow.stack.backend.enqueue(BackendStack::kCompletePath, pollReply("confirmed", "issued-key-1"));
        // The link has been opened when this task ends, but the sign-in has not necessarily
        // finished, hence the wait after it.
        test::runTask(flow.controller->start(), 10s);
        QCOMPARE(texts(flow.stack.links->opened),
                 QStringList{QStringLiteral("tg://resolve?domain=norva_bot&start=login_s1")});
        QTRY_COMPARE_WITH_TIMEOUT(flow.state(), QStringLiteral("success"), 20000);
        // "opening" is missing because the controller starts in that state and the first run does
        // not change it.
        QCOMPARE(flow.states, (QStringList{"validating", "success"}));
        QCOMPARE(flow.pollsOf(QStringLiteral("s1")), 4);
        QCOMPARE(orAbsent(flow.stack.storedKey()), QStringLiteral("issued-key-1"));
        QCOMPARE(pollEvents(flow.stack.signedInEvents), QStringLiteral("true"));
        // The issued key itself was used for the profile request, so it was proven and not just
        // stored.
        QCOMPARE(flow.stack.lastKeyHeader(BackendStack::kProfilePath), std::optional<QByteArray>("issued-key-1"));
        // No wait between polls may be left over once the run has ended.
        QVERIFY(!flow.controller->pollPauseActive());
    }

    void runEndsInError_data()
    {
        // The last column tells how far a run came. Empty means that the sign-in state was never
        // touched.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<QString>("signedInEvents");
        QTest::newRow("expired") << "expired" << kAbsent << "";
        QTest::newRow("failing poll") << "poll-500" << kAbsent << "";
        QTest::newRow("start fails") << "start-500" << kAbsent << "";
        QTest::newRow("link callback fails") << "callback" << kAbsent << "";
        QTest::newRow("confirmed without a key") << "no-key" << kAbsent << "";
        QTest::newRow("confirmed with an empty key") << "empty-key" << kAbsent << "";
        // The key is stored and signs the user in before the profile request proves it. The
        // refusal then takes it back, hence true followed by false.
        QTest::newRow("confirmed, profile 402") << "profile-402" << kAbsent << "true,false";
        QTest::newRow("confirmed, profile 401") << "profile-401" << kAbsent << "true,false";
        // The key could not be written, so there is no "true" before the "false".
        QTest::newRow("confirmed, store refuses") << "store-fails" << kAbsent << "false";
    }

    void runEndsInError()
    {
        QFETCH(QString, what);
        QFETCH(QString, storedAfter);
        QFETCH(QString, signedInEvents);
        Flow flow;
        auto &backend = flow.stack.backend;
        // One "pending" comes first, so that the failing poll rows break a run that is already
        // polling instead of failing on its first answer.
        backend.enqueue(BackendStack::kCompletePath, pollReply("pending"));
        TelegramLinkCallback callback;
        if (what == QLatin1String("expired"))
            backend.route(BackendStack::kCompletePath, pollReply("expired"));
        else if (what == QLatin1String("poll-500"))
            backend.route(BackendStack::kCompletePath, ScriptedReply::withStatus(500));
        else if (what == QLatin1String("start-500"))
            backend.route(BackendStack::kStartPath, ScriptedReply::withStatus(500));
        else if (what == QLatin1String("callback"))
            callback = [](QString) -> QCoro::Task<> {
                // The co_return below is not reached, but it makes the lambda a coroutine. The
                // exception then travels inside the returned task and does not leave the call
                // directly.
                throw std::runtime_error("no QR view");
                co_return;
            };
        else if (what == QLatin1String("no-key"))
            backend.route(BackendStack::kCompletePath, pollReply("confirmed"));
        else if (what == QLatin1String("empty-key"))
            backend.route(BackendStack::kCompletePath, pollReply("confirmed", ""));
        else {
            // The remaining three rows share the confirmation and differ in what fails after it:
            // the profile request or the write to the store.
            backend.route(BackendStack::kCompletePath, pollReply("confirmed", "issued-key-2"));
            if (what == QLatin1String("profile-402"))
                backend.route(BackendStack::kProfilePath, ScriptedReply::withStatus(402));
            else if (what == QLatin1String("profile-401"))
                backend.route(BackendStack::kProfilePath, ScriptedReply::withStatus(401));
            else
                flow.stack.secure->failWrites = true;
        }
        // In the other rows the callback is empty, which start has to accept.
        test::runTask(flow.controller->start(callback), 10s);
        QTRY_COMPARE_WITH_TIMEOUT(flow.state(), QStringLiteral("error"), 20000);
        QCOMPARE(orAbsent(flow.stack.storedKey()), storedAfter);
        QVERIFY(!flow.stack.keys->isSignedIn());
        QCOMPARE(pollEvents(flow.stack.signedInEvents), signedInEvents);
        // Nothing polls on after the end.
        const int requests = int(backend.requests().size());
        // Five intervals of 20 ms: a loop that was still alive would add requests in that time.
        test::spin(100ms);
        QCOMPARE(int(backend.requests().size()), requests);
        QVERIFY(!flow.controller->pollPauseActive());
    }

    // Neither link can be opened, or the platform fails to open it: the run
    // polls on, so the user can still open the link from the page.
    void unopenableLinkKeepsPolling_data()
    {
        // The second column is the number of links the platform is asked about. A refusal leads on
        // to the web link, so 2; a failure ends the attempt at the first, so 1.
        QTest::addColumn<bool>("openerFails");
        QTest::addColumn<int>("asked");
        QTest::newRow("nothing can open it") << false << 2; // app link, then web link
        QTest::newRow("the platform fails") << true << 1;
    }

    void unopenableLinkKeepsPolling()
    {
        QFETCH(bool, openerFails);
        QFETCH(int, asked);
        Flow flow;
        if (openerFails)
            flow.stack.links->fail = true;
        else
            flow.stack.links->refuse = true;
        flow.stack.backend.route(BackendStack::kCompletePath, pollReply("pending"));
        test::runTask(flow.controller->start(), 10s);
        // Three polls show that the unopened link did not end the run, and the state must still be
        // the waiting one.
        QTRY_VERIFY_WITH_TIMEOUT(flow.pollsOf(QStringLiteral("s1")) >= 3, 20000);
        QCOMPARE(flow.state(), QStringLiteral("opening"));
        QVERIFY(flow.stack.links->opened.isEmpty());
        QCOMPARE(flow.stack.links->asked.size(), asked);
    }

    // start twice: the first run's late answers change nothing; only the
    // second run's session is polled afterwards.
    // The session id authorises the completion call: the start reply is
    // logged by size only, and the redactor masks the id until the run ends.
    void sessionIdIsASecretWhileTheRunLasts()
    {
        // An id that will not turn up by chance in other output. The deeplink below leaves it out,
        // so a hit in the log can only come from the id itself.
        const QString session = QStringLiteral("sess-4711-q");
        // Debug output has to be on. Otherwise the lines in question would not be written and
        // their clean text would prove nothing.
        QLoggingCategory::setFilterRules(QStringLiteral("norva.backend.debug=true\nnorva.sign_in.debug=true"));
        g_backendLog.clear();
        g_previousHandler = qInstallMessageHandler(captureBackendLog);
        // A failing QVERIFY returns from the function at once, so the restoring sits in a guard.
        // It is declared before the Flow and therefore runs after the Flow is gone, with the
        // teardown messages still captured.
        const auto restore = qScopeGuard([]() {
            qInstallMessageHandler(g_previousHandler);
            QLoggingCategory::setFilterRules(QString());
        });
        Flow flow;
        flow.stack.backend.route(BackendStack::kStartPath, ScriptedReply::envelope(startReply(
                                                               session, QStringLiteral("https://t.me/norva_bot"))));
        // The two queued replies keep the run alive while the mask is checked; the standing
        // "expired" then ends it.
        flow.stack.backend.enqueue(BackendStack::kCompletePath, pollReply("pending"));
        flow.stack.backend.enqueue(BackendStack::kCompletePath, pollReply("pending"));
        flow.stack.backend.route(BackendStack::kCompletePath, pollReply("expired"));
        const std::shared_ptr<Redactor> redactor = flow.stack.container->read(redactorProvider);
        const QString line = QStringLiteral("completing ") + session;

        test::runTask(flow.controller->start(), 10s);
        QCOMPARE(flow.controller->loginSessionId(), std::optional<QString>(session));
        QVERIFY(!redactor->redact(line).contains(session));
        // Makes sure that something was captured. An empty log would pass the next check without
        // testing anything.
        QVERIFY(!g_backendLog.filter(QStringLiteral("[HTTP response] GET")).isEmpty());
        QVERIFY2(!g_backendLog.join(QLatin1Char('\n')).contains(session), qPrintable(g_backendLog.join('\n')));

        QTRY_COMPARE_WITH_TIMEOUT(flow.state(), QStringLiteral("error"), 20000);
        QVERIFY(redactor->redact(line).contains(session)); // released with the run
        QVERIFY(!g_backendLog.join(QLatin1Char('\n')).contains(session));
    }

    void secondStartSupersedesTheFirst()
    {
        Flow flow;
        auto &backend = flow.stack.backend;
        ScriptedReply slowStart = ScriptedReply::envelope(
            startReply(QStringLiteral("old"), QStringLiteral("https://t.me/b?start=old")));
        // Holds back the first start's answer so that it arrives when the second run already owns
        // the controller.
        slowStart.delay = 150ms;
        backend.enqueue(BackendStack::kStartPath, slowStart);
        backend.route(
            BackendStack::kStartPath,
            ScriptedReply::envelope(startReply(QStringLiteral("new"), QStringLiteral("https://t.me/b?start=new"))));
        // Answers by session: a single poll for "old" would bring "expired" and push the state to
        // "error", so a mix-up could not go unnoticed.
        backend.route(BackendStack::kCompletePath, [](const RecordedRequest &request) {
            return sessionOf(request) == QLatin1String("old") ? pollReply("expired") : pollReply("pending");
        });
        // The task starts running at the call, so this request goes out first and takes the queued
        // slow reply. The second start gets the standing one.
        auto first = flow.controller->start();
        test::runTask(flow.controller->start(), 10s);
        // Waits until the late answer has been dealt with; without this the checks below could
        // pass before it arrives.
        test::runTask(std::move(first), 10s);
        QTRY_VERIFY_WITH_TIMEOUT(flow.pollsOf(QStringLiteral("new")) >= 3, 20000);
        QCOMPARE(flow.pollsOf(QStringLiteral("old")), 0);
        QCOMPARE(flow.state(), QStringLiteral("opening"));
        QCOMPARE(flow.controller->loginSessionId(), std::optional<QString>(QStringLiteral("new")));
        // The first run must not open its link either, even though it did receive one.
        QCOMPARE(texts(flow.stack.links->opened), QStringList{QStringLiteral("tg://resolve?domain=b&start=new")});
        // Each start raises the number by one, also when it replaces a run that is still open.
        QCOMPARE(flow.controller->generation(), quint64(2));
    }

    // A run waiting between polls is cut short by a new start: the old
    // session is never asked again.
    void supersededRunStopsPolling()
    {
        // The longer interval makes the pause between polls easy to catch, as this test has to
        // start anew in the middle of it.
        Flow flow({}, 200ms);
        auto &backend = flow.stack.backend;
        backend.route(BackendStack::kCompletePath, pollReply("pending"));
        test::runTask(flow.controller->start(), 10s);
        QTRY_VERIFY_WITH_TIMEOUT(flow.controller->pollPauseActive(), 20000);
        backend.route(BackendStack::kStartPath, ScriptedReply::envelope(startReply(
                                                    QStringLiteral("s2"), QStringLiteral("https://t.me/b?start=s2"))));
        // Counted during the pause, when no poll of the old session is on its way.
        const int oldPolls = flow.pollsOf(QStringLiteral("s1"));
        test::runTask(flow.controller->start(), 10s);
        QTRY_VERIFY_WITH_TIMEOUT(flow.pollsOf(QStringLiteral("s2")) >= 2, 20000);
        // The second poll of "s2" comes a full interval after the first, so the old run's pause
        // would have ended by now and its next poll would show.
        QCOMPARE(flow.pollsOf(QStringLiteral("s1")), oldPolls);
    }

    // The confirmation arrives while the key of the first run is being
    // stored and a new start comes: the key stays stored, the old run does
    // not load the profile nor change the state.
    void newStartWhileStoringKeepsTheKey()
    {
        Flow flow;
        auto &backend = flow.stack.backend;
        backend.route(BackendStack::kCompletePath, pollReply("confirmed", "issued-key-3"));
        // The gate holds the write of the key, so the first run stops between the confirmation and
        // the stored key.
        flow.stack.secure->gate.emplace();
        test::runTask(flow.controller->start(), 10s);
        QTRY_COMPARE_WITH_TIMEOUT(flow.state(), QStringLiteral("validating"), 20000);
        // The second start fails at once. It adds no polls and no profile request of its own, so
        // whatever arrives later belongs to the first run.
        backend.route(BackendStack::kStartPath, ScriptedReply::withStatus(500));
        // Cleared so that the next compare sees the second run alone. "opening" is listed there
        // because the state has to come back from "validating".
        flow.states.clear();
        test::runTask(flow.controller->start(), 10s);
        QCOMPARE(flow.states, (QStringList{"opening", "error"}));
        // Complete first, then remove: this lets the waiting write go on, and the reset keeps
        // later writes from stopping at the gate.
        flow.stack.secure->gate->complete();
        flow.stack.secure->gate.reset();
        QTRY_COMPARE_WITH_TIMEOUT(orAbsent(flow.stack.storedKey()), QStringLiteral("issued-key-3"), 20000);
        // Gives the old run time to go on after its write, so that a profile request or a state
        // change would be seen.
        test::spin(100ms);
        QCOMPARE(flow.stack.calls(BackendStack::kProfilePath), 0);
        QCOMPARE(flow.state(), QStringLiteral("error"));
        // The stored key still signs the user in, although the run that brought it had been
        // replaced.
        QCOMPARE(pollEvents(flow.stack.signedInEvents), QStringLiteral("true"));
    }

    // The provider is torn down while a run polls: no request follows.
    void teardownStopsPolling()
    {
        Flow flow({}, 30ms);
        flow.stack.backend.route(BackendStack::kCompletePath, pollReply("pending"));
        test::runTask(flow.controller->start(), 10s);
        QTRY_VERIFY_WITH_TIMEOUT(flow.pollsOf(QStringLiteral("s1")) >= 2, 20000);
        // Waiting for the pause makes sure that the teardown hits the timer and not an open
        // request; teardownDuringAPoll covers the other case.
        QTRY_VERIFY_WITH_TIMEOUT(flow.controller->pollPauseActive(), 20000);
        flow.stack.container.reset();
        const int polls = flow.pollsOf(QStringLiteral("s1"));
        // Longer than six intervals of 30 ms, so a timer that survived the container would have
        // fired.
        test::spin(200ms);
        QCOMPARE(flow.pollsOf(QStringLiteral("s1")), polls);
    }

    // Torn down while a poll is on the wire: its answer is dropped.
    void teardownDuringAPoll()
    {
        Flow flow({}, 30ms);
        ScriptedReply slow = pollReply("confirmed", "issued-key-4");
        // The confirmation takes 150 ms, so the container is gone before it comes in.
        slow.delay = 150ms;
        flow.stack.backend.route(BackendStack::kCompletePath, slow);
        test::runTask(flow.controller->start(), 10s);
        QTRY_VERIFY_WITH_TIMEOUT(flow.pollsOf(QStringLiteral("s1")) == 1, 20000);
        // A copy taken before the teardown, as the live list could still grow while the container
        // goes down.
        const QStringList states = flow.states;
        flow.stack.container.reset();
        // The run ends with the container; nothing failed.
        QCOMPARE(flow.states, states);
        // Well past the 150 ms of the slow reply. If the answer were still used, the key would be
        // stored by now.
        test::spin(400ms);
        QCOMPARE(flow.pollsOf(QStringLiteral("s1")), 1);
        QVERIFY(!flow.stack.storedKey());
    }

    // Torn down while the confirmed key is being proven: the key stays
    // stored and nobody is signed out, as nothing refused it.
    void teardownWhileProvingTheKey()
    {
        Flow flow({}, 30ms);
        flow.stack.backend.route(BackendStack::kCompletePath, pollReply("confirmed", "issued-key-5"));
        // The backend takes the request but holds the answer back, so the run stays in the middle
        // of the proof.
        flow.stack.backend.hold(QString::fromLatin1(BackendStack::kProfilePath));
        test::runTask(flow.controller->start(), 10s);
        // The key header shows that the request has arrived, and with it that the key was stored
        // beforehand.
        QTRY_VERIFY_WITH_TIMEOUT(flow.stack.lastKeyHeader(BackendStack::kProfilePath).has_value(), 20000);
        QCOMPARE(flow.state(), QStringLiteral("validating"));
        flow.stack.container.reset();
        // Neither "success" nor "error" may follow: an answer that never came is not a refusal.
        QCOMPARE(flow.states, QStringList{QStringLiteral("validating")});
        // Compare the profile-401 row of runEndsInError, where a real refusal removes the key.
        QCOMPARE(orAbsent(flow.stack.storedKey()), QStringLiteral("issued-key-5"));
    }
};

// No window is needed here, so the test runs without a GUI application.
NORVA_TEST_GUILESS_MAIN(TestTelegramAuth)
#include "tst_telegram_auth.moc"
