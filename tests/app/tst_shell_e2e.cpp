// The real views against a scripted HTTPS backend on loopback: the splash
// leads a signed-in user into the shell, and the subscription profile's reply
// decides what it shows: a rejected key signs out to "/auth", 402 shows the
// expired screen without tabs, 500 the backend-unreachable screen, whose retry
// refreshes the endpoints through a relay on loopback and shows the tabs once
// the profile loads from the new host.

#include "backend/access_key_store.h"
#include "backend/api_client.h"
#include "backend/endpoint_actualizer.h"
#include "core/app_config.h"
#include "core/external_link.h"
#include "core/router.h"
#include "core/startup_providers.h"
#include "fakes/backend_stack.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "fakes/recording_link_opener.h"
#include "fakes/relay_png.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_pki.h"
#include "shell/router_provider.h"
#include "shell/routes.h"
#include "shell/splash.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace norva;
using namespace std::chrono_literals;
using fakes::ScriptedHttpServer;
using fakes::ScriptedReply;
using fakes::TestPki;
using norva::test::QmlFixture;

namespace {

const QString kProfilePath = QStringLiteral("/api/v1/public/subscription/profile");
const QString kRelayImagePath = QStringLiteral("/api/v1/public/storage/ihatebees.png");

QByteArray activeProfile()
{
    // The end date is 30 days after the moment of the call, so the subscription counts as active
    // on whatever day the test runs.
    return QStringLiteral("{\"expiration_at\":\"%1\",\"name\":\"Pro\",\"profile_url\":\"https://pay.example/renew\"}")
        .arg(QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate))
        .toUtf8();
}

// Counts exact path matches since the server started. Both hosts script the profile path, so the
// server passed in decides whose requests are counted.
int requestsTo(const ScriptedHttpServer &server, const QString &path)
{
    int count = 0;
    for (const auto &request : server.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

void saveRender(QmlFixture &fixture, const QString &name)
{
    // Pictures are written when the variable names a folder, and otherwise this does nothing. The
    // result of save() is not checked, so a picture that cannot be written does not fail a test.
    const QString folder = qEnvironmentVariable("NORVA_RENDER_DIR");
    if (!folder.isEmpty())
        fixture.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool shown(QQuickItem *item)
{
    // A null item counts as not shown, so "not shown" holds both for a screen that was not created
    // and for one that is hidden. Waiting checks call find() again on each try, because the item
    // may appear later.
    return item && item->isVisible();
}

// A: the cached API host. C: the host a relay document on A names.
struct Stack {
    ScriptedHttpServer a;
    ScriptedHttpServer c;
    std::shared_ptr<fakes::MemorySecureStore> secure = std::make_shared<fakes::MemorySecureStore>();
    // The key is handed to the store directly, so the client starts signed in without a read of
    // the protected store.
    std::shared_ptr<AccessKeyStore> keys = std::make_shared<AccessKeyStore>(secure, QStringLiteral("key-0042"));
    std::shared_ptr<fakes::RecordingLinkOpener> opener = std::make_shared<fakes::RecordingLinkOpener>();
    // Declared last and so destroyed first: the views and providers go while the servers and
    // stores they use still exist.
    std::unique_ptr<QmlFixture> fixture;

    Stack()
    {
        const TestPki &pki = TestPki::instance();
        const QString hostA = a.authority(QStringLiteral("localhost"));
        const QString hostC = c.authority(QStringLiteral("localhost"));
        // The settings below name A alone, so this document is how the client learns of C. Its
        // entry carries C's address together with the pin of the test certificate.
        OrderedJson document = {{"email", "ops@example.org"},
                                {"site_link", "https://site.example"},
                                {"domains", OrderedJson::array({{{"actual", hostC.toStdString()},
                                                                 {"catnip", pki.leaf.opensslPin.toStdString()}}})}};
        // A plays two parts: it is the cached API host and it also serves the relay image, whose
        // PNG data carries the document as JSON.
        a.route(kRelayImagePath, ScriptedReply::text(fakes::encodeRelayPng(QByteArray::fromStdString(document.dump()),
                                                                           QStringLiteral("rgb"), 64),
                                                     200, "image/png"));
        c.route(QStringLiteral("/heartbeat"), ScriptedReply::text("ok"));
        // C answers with an active subscription from the start. While A keeps failing, tabs on the
        // screen therefore mean that the profile came from C.
        c.route(kProfilePath, ScriptedReply::envelope(activeProfile()));

        ActualizationSettings actualization;
        actualization.probes.ssl = pki.clientSslConfiguration();
        // With the built-in sources emptied, the refresh has no relay outside the test to turn to
        // and stays on loopback.
        actualization.builtInSources = {};
        actualization.nowMs = []() { return QDateTime::currentMSecsSinceEpoch(); };
        SplashTiming timing{0ms, 10s, {}};

        auto store = keys;
        // The overrides are in place before any view loads. The key store, secure store and link
        // opener are the same objects the tests hold, so what the client does to them can be
        // checked from outside.
        fixture = std::make_unique<QmlFixture>(std::vector<Override>{
            appConfigProvider.overrideWithValue(fakes::backendConfig()),
            // The API host found earlier is A; no language is chosen.
            settingsStoreProvider.overrideWithValue(fakes::memorySettings(fakes::backendSettings(hostA, std::nullopt))),
            accessKeyStoreProvider.overrideWithValue(store),
            secureStoreProvider.overrideWithValue(secure),
            clientEnvironmentProvider.overrideWithValue(ClientEnvironment{}),
            apiTransportSettingsProvider.overrideWithValue(fakes::backendTransport()),
            actualizationSettingsProvider.overrideWithValue(actualization),
            splashTimingProvider.overrideWithValue(timing),
            linkOpenerProvider.overrideWithValue(opener),
        });
        // Screens of other parts of the client show as stand-ins.
        fixture->standIn(test::screensOtherThan(appRoutes(), {"SplashScreen", "RetryScreen"}));
    }
    AppRouter &router() { return *fixture->container().read(routerProvider); }
    // Loading starts the client, and the splash soon leads to the profile request. The constructor
    // scripts no profile reply on A, so each test sets its own before calling this.
    bool load()
    {
        return fixture->load(QStringLiteral(R"(
Item {
    RouterView { anchors.fill: parent }
    DialogHost { anchors.fill: parent }
    ToastHost { anchors.fill: parent }
})"));
    }
    QQuickItem *find(const QString &name) { return fixture->find(name); }
};

} // namespace

class TestShellE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void activeSubscriptionShowsTheTabs()
    {
        Stack stack;
        stack.a.route(kProfilePath, ScriptedReply::envelope(activeProfile()));
        QVERIFY(stack.load());
        QTRY_COMPARE(stack.router().location(), QStringLiteral("/home"));
        // The shell can stand at "/home" before the profile was asked for. The wait for the
        // request comes first, so the checks below do not look at a screen that is still loading.
        // A second request would fail the comparison.
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo(stack.a, kProfilePath) == 1, 15000);
        stack.fixture->settle();
        QVERIFY(shown(stack.find(sel::shell::navBar)));
        QVERIFY(!shown(stack.find(sel::shell::subscriptionExpiredScreen)));
        QVERIFY(!shown(stack.find(sel::shell::backendUnreachableScreen)));
    }

    void rejectedKeySignsOutToAuth()
    {
        Stack stack;
        stack.a.route(kProfilePath, ScriptedReply::withStatus(401));
        QVERIFY(stack.load());
        QTRY_COMPARE_WITH_TIMEOUT(stack.router().location(), QStringLiteral("/auth"), 15000);
        QVERIFY(!stack.keys->isSignedIn());
        // The rejected key is also removed from the protected store, with a single delete, so the
        // next start does not find it again.
        QCOMPARE(stack.secure->deletes, 1);
        stack.fixture->settle();
        // After the sign-out the bar must be gone altogether, which is stricter than the hidden
        // state checked elsewhere.
        QVERIFY(!stack.find(sel::shell::navBar));
    }

    void expiredSubscriptionShowsTheExpiredScreenWithoutTabs()
    {
        Stack stack;
        stack.a.route(kProfilePath, ScriptedReply::withStatus(402));
        QVERIFY(stack.load());
        QTRY_VERIFY_WITH_TIMEOUT(shown(stack.find(sel::shell::subscriptionExpiredScreen)), 15000);
        stack.fixture->settle();
        QVERIFY(!shown(stack.find(sel::shell::navBar)));
        QVERIFY(!shown(stack.find("shellBody")));
        // The expired screen replaces the shell's content in place. The route stays the same, so
        // the tabs can come back without navigation.
        QCOMPARE(stack.router().location(), QStringLiteral("/home"));
        // Known only from the 402: no renewal link, the website is primary.
        QVERIFY(!shown(stack.find(sel::shell::renewButton)));
        QCOMPARE(stack.find(sel::shell::websiteButton)->property("type").toInt(), 0);
        QCOMPARE(stack.find("copyValueText")->property("text").toString(), QStringLiteral("key-0042"));
        saveRender(*stack.fixture, "expired");

        // The key box copies the key.
        stack.fixture->clickAt(stack.find(sel::kit::copyBox));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("key-0042"));

        // The website button opens the site through the link opener.
        stack.fixture->clickAt(stack.find(sel::shell::websiteButton));
        stack.fixture->settle();
        // The recording opener takes the link, so no browser starts and the number of opened links
        // can be checked.
        QCOMPARE(stack.opener->opened.size(), 1);

        // A refresh that finds the subscription active again shows the tabs.
        stack.a.route(kProfilePath, ScriptedReply::envelope(activeProfile()));
        // A's reply was replaced while the server runs, so the request this click causes is the
        // first to see the active subscription.
        stack.fixture->clickAt(stack.find("refreshStatusButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(stack.find(sel::shell::navBar)), 15000);
        QVERIFY(!shown(stack.find(sel::shell::subscriptionExpiredScreen)));
    }

    void expiredScreenSignOut()
    {
        Stack stack;
        stack.a.route(kProfilePath, ScriptedReply::withStatus(402));
        QVERIFY(stack.load());
        QTRY_VERIFY_WITH_TIMEOUT(shown(stack.find(sel::shell::subscriptionExpiredScreen)), 15000);
        stack.fixture->settle();
        stack.fixture->clickAt(stack.find(sel::shared::signOutButton));
        QTRY_COMPARE_WITH_TIMEOUT(stack.router().location(), QStringLiteral("/auth"), 15000);
        // Signing out must work from the expired screen too, where the tabs are not available. The
        // key store is checked besides the route, because reaching "/auth" alone would not prove
        // that the key is gone.
        QVERIFY(!stack.keys->isSignedIn());
    }

    void serverErrorShowsUnreachableAndRetryRefreshesThroughRelays()
    {
        Stack stack;
        stack.a.route(kProfilePath, ScriptedReply::withStatus(500));
        QVERIFY(stack.load());
        QTRY_VERIFY_WITH_TIMEOUT(shown(stack.find(sel::shell::backendUnreachableScreen)), 15000);
        stack.fixture->settle();
        QVERIFY(!shown(stack.find(sel::shell::navBar)));
        // A 500 says nothing about the key, so the user stays signed in, unlike after the 401
        // above.
        QVERIFY(stack.keys->isSignedIn());
        QCOMPARE(stack.find(sel::shell::startErrorMessage)->property("text").toString(),
                 QStringLiteral("Server error, try again later"));
        saveRender(*stack.fixture, "unreachable");

        // A still answers 500 after this click, so asking the same host again could not bring up
        // the tabs. The retry has to fetch the relay document, take C from it and load the profile
        // there.
        stack.fixture->clickAt(stack.find(sel::shell::retryButton));
        QTRY_VERIFY_WITH_TIMEOUT(shown(stack.find(sel::shell::navBar)), 20000);
        QVERIFY(!shown(stack.find(sel::shell::backendUnreachableScreen)));
        // One retry fetches the relay image once. A second fetch would mean that the refresh ran
        // twice.
        QCOMPARE(requestsTo(stack.a, kRelayImagePath), 1);
        QVERIFY(requestsTo(stack.c, kProfilePath) >= 1);
        QCOMPARE(stack.router().location(), QStringLiteral("/home"));
    }
};

NORVA_TEST_MAIN(TestShellE2e)
#include "tst_shell_e2e.moc"
