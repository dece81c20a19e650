// The rule-set status against the scripted HTTPS server: readiness, the
// background download (at most one at a time), failures, and the status of
// the codes enabled when a download ends.

#include "fakes/scripted_engine.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_pki.h"
#include "home/home_stack.h"
#include "split_tunnel/rule_set_manager.h"
#include "split_tunnel/rule_sets_status.h"
#include "split_tunnel/split_tunnel_settings.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace norva::fakes;
using namespace std::chrono_literals;

namespace {

// Routes, catalogue URLs and the counts of fetches() all use these two constants, so a count
// compares with exactly the path that is served.
const char *kGeositePath = "/ru/geosite.srs";
const char *kGeoipPath = "/ru/geoip.srs";

// `codes` goes between the brackets as raw JSON, so the caller brings the quotes: "\"ru\"" gives
// "ruleSets":["ru"].
QString splitWith(const QString &codes)
{
    return QStringLiteral("{\"enabled\":true,\"mode\":\"bypassVpn\",\"domains\":[],\"apps\":[],\"ruleSets\":[%1]}")
        .arg(codes);
}

// Gives a test its own server, engine and home stack. `status` is a borrowed pointer from the
// container, null until the provider has been read.
struct StatusHome {
    // With `build` false the provider is not read here, so a test can first change a route or put
    // files on disk. Reading it creates the notifier, which schedules the first download when
    // files are missing.
    explicit StatusHome(const QString &codes, bool build = true)
    {
        server.route(QString::fromLatin1(kGeositePath),
                     ScriptedReply::text("geosite", 200, "application/octet-stream"));
        server.route(QString::fromLatin1(kGeoipPath), ScriptedReply::text("geoip", 200, "application/octet-stream"));
        HomeStackOptions options;
        options.engine = engine;
        options.splitTunnel = splitWith(codes);
        // The catalogue knows "ru" alone, so a code such as "xx" has no files to fetch.
        options.catalogue = {RuleSetGroup{"ru",
                                          {RuleSetFile{"geosite-ru", server.url(kGeositePath), std::nullopt},
                                           RuleSetFile{"geoip-ru", server.url(kGeoipPath), std::nullopt}}}};
        RuleSetDownloadOptions download;
        download.tls = TestPki::instance().clientSslConfiguration();
        options.download = makeRuleSetDownload(download);
        stack = std::make_unique<HomeStack>(std::move(options));
        // This has to come before the read below, because the first status is worked out from the
        // files in that folder.
        flushEvents(); // the manager learns its folder
        if (build)
            status = stack->container->read(ruleSetsStatusProvider);
    }

    // Counts requests, not successes: a path answered with 500 counts as well.
    int fetches(const char *path) const
    {
        int count = 0;
        for (const auto &request : server.requests())
            count += request.path == QLatin1String(path) ? 1 : 0;
        return count;
    }
    QString statusName() const { return enumKey(status->status()); }
    SplitTunnelNotifier *split() const { return stack->container->read(splitTunnelSettingsProvider); }
    // False (the caller's check stops the test) while a download is still due.
    [[nodiscard]] bool settleDownload()
    {
        // Runs the event loop for at most 5 seconds and returns at once when nothing is scheduled.
        // True says that the download ended, not that it succeeded.
        return QTest::qWaitFor([&]() { return !status->downloadScheduled(); }, 5000);
    }

    ScriptedHttpServer server;
    // Declared before `engine`, whose initializer uses it; members are initialised in the order of
    // declaration.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>(calls);
    // Declared after the server and the engine, so it is destroyed before them.
    std::unique_ptr<HomeStack> stack;
    RuleSetsStatusNotifier *status = nullptr;
};

} // namespace

// Each test builds its own StatusHome, so routes, request records and settings do not carry over.
// The status is compared directly where it changes within the call, and with QTRY_COMPARE where
// the server must answer first.
class TestRuleSetsStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noCodesIsReadyWithoutDownload()
    {
        StatusHome home{QString()};
        QCOMPARE(home.statusName(), QStringLiteral("ready"));
        // A download starts from the event loop, so pending events run before the test checks that
        // there was none.
        flushEvents();
        QVERIFY(!home.status->downloadScheduled());
        QCOMPARE(home.server.connectionCount(), 0);
    }

    void missingFilesAreFetchedInTheBackground()
    {
        StatusHome home(QStringLiteral("\"ru\""));
        // Created before the event loop runs again, so the spy misses no later change; the first
        // "missing" was set earlier and is not counted.
        QSignalSpy changes(home.status, &RuleSetsStatusNotifier::statusChanged);
        QCOMPARE(home.statusName(), QStringLiteral("missing"));
        QVERIFY(home.status->downloadScheduled());
        QTRY_COMPARE(home.statusName(), QStringLiteral("ready"));
        QVERIFY(home.settleDownload());
        QCOMPARE(home.fetches(kGeositePath), 1);
        QCOMPARE(home.fetches(kGeoipPath), 1);
        QCOMPARE(changes.size(), 2); // downloading, ready
    }

    void presentFilesAreReadyWithoutDownload()
    {
        StatusHome home(QStringLiteral("\"ru\""), false);
        runTask(home.stack->container->read(ruleSetManagerProvider)->ensureRuleSets({"ru"}));
        // Drops the requests that ensureRuleSets() just made, which would otherwise spoil the zero
        // expected below.
        home.server.clearRecords();
        home.status = home.stack->container->read(ruleSetsStatusProvider);
        QCOMPARE(home.statusName(), QStringLiteral("ready"));
        flushEvents();
        QVERIFY(!home.status->downloadScheduled());
        QCOMPARE(home.server.connectionCount(), 0);
    }

    // A file that fails leaves the status missing (not error); the retry
    // downloads again.
    void failedFileLeavesMissing()
    {
        StatusHome home(QStringLiteral("\"ru\""));
        // The route can still change here: the notifier has scheduled its download, but no event
        // has run since.
        home.server.route(QString::fromLatin1(kGeoipPath), ScriptedReply::withStatus(500));
        QVERIFY(home.settleDownload());
        QCOMPARE(home.statusName(), QStringLiteral("missing"));
        QCOMPARE(home.fetches(kGeoipPath), 1);

        home.server.route(QString::fromLatin1(kGeoipPath),
                          ScriptedReply::text("geoip", 200, "application/octet-stream"));
        home.status->retry();
        // retry() sets "downloading" before it returns, while after the first build the status
        // reads "missing" until the event loop runs.
        QCOMPARE(home.statusName(), QStringLiteral("downloading"));
        QTRY_COMPARE(home.statusName(), QStringLiteral("ready"));
    }

    void codeOutsideTheCatalogueStaysMissing()
    {
        StatusHome home(QStringLiteral("\"xx\""));
        // With no files listed for "xx" the download ends without a request, and the status is
        // "missing" rather than an error.
        QVERIFY(home.settleDownload());
        QCOMPARE(home.statusName(), QStringLiteral("missing"));
        QCOMPARE(home.server.requests().size(), std::size_t(0));
        // The next change of the connection state runs the next download: still missing.
        runTask(home.stack->controller->zorudir());
        QVERIFY(home.settleDownload());
        QCOMPARE(home.statusName(), QStringLiteral("missing"));
    }

    // Connecting and disconnecting while files are missing: one background
    // download at a time; a change after it ended starts the next one.
    void oneBackgroundDownloadAtATime()
    {
        StatusHome home(QStringLiteral("\"ru\""), false);
        // The delay keeps the download open while the tunnel starts and stops. The 500 leaves the
        // code missing, so a later change has a reason to download again.
        ScriptedReply slow = ScriptedReply::withStatus(500);
        slow.delay = 300ms;
        home.server.route(QString::fromLatin1(kGeoipPath), slow);
        home.status = home.stack->container->read(ruleSetsStatusProvider);
        QTRY_COMPARE(home.statusName(), QStringLiteral("downloading"));

        auto &controller = *home.stack->controller;
        runTask(controller.zorudir());
        QCOMPARE(home.statusName(), QStringLiteral("missing")); // a rebuild reads the disk again
        home.engine->emitState(VpnZorudirionState::connected);
        runTask(controller.disconnect());
        QVERIFY(home.settleDownload());
        // Both state changes fell within the first download and started none of their own, so the
        // count is 1.
        QCOMPARE(home.fetches(kGeoipPath), 1);
        QCOMPARE(home.statusName(), QStringLiteral("missing"));

        runTask(controller.zorudir());
        QVERIFY(home.settleDownload());
        QCOMPARE(home.fetches(kGeoipPath), 2);
    }

    // The status a download sets is that of the codes enabled when it ends.
    void codesChangedDuringADownload()
    {
        StatusHome home(QStringLiteral("\"ru\""), false);
        ScriptedReply slow = ScriptedReply::withStatus(500);
        slow.delay = 300ms;
        home.server.route(QString::fromLatin1(kGeoipPath), slow);
        home.status = home.stack->container->read(ruleSetsStatusProvider);
        QTRY_COMPARE(home.statusName(), QStringLiteral("downloading"));

        // Removing the last code recomputes the status at once, while the delayed geoip reply is
        // still due.
        home.split()->removeRuleSetCode(QStringLiteral("ru"));
        QCOMPARE(home.statusName(), QStringLiteral("ready"));
        QVERIFY(home.settleDownload());
        QCOMPARE(home.statusName(), QStringLiteral("ready")); // not "missing" for the removed code
    }

    // Other changes of the split-tunnel settings do not recompute the status.
    void onlyTheCodesCount()
    {
        StatusHome home(QStringLiteral("\"ru\""));
        QVERIFY(home.settleDownload());
        QCOMPARE(home.statusName(), QStringLiteral("ready"));
        // The disk now disagrees with the status. Any recompute would read "missing", so a status
        // that stays "ready" shows that none took place.
        QFile::remove(home.stack->folder.filePath(QStringLiteral("rule_sets/geoip-ru.srs")));
        home.split()->addSplitDomain(QStringLiteral("bank.example"));
        flushEvents();
        QCOMPARE(home.statusName(), QStringLiteral("ready"));
        QVERIFY(!home.status->downloadScheduled());
        home.split()->addRussianRuleSet(); // present already: no change, no rebuild
        // Removing and adding the code does change the list, so the disk is read again and the
        // deleted file is noticed.
        home.split()->removeRuleSetCode(QStringLiteral("ru"));
        home.split()->addRussianRuleSet();
        QCOMPARE(home.statusName(), QStringLiteral("missing"));
        QTRY_COMPARE(home.statusName(), QStringLiteral("ready"));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc file has to be included below the
// class; without it the meta-object is undefined when linking.
NORVA_TEST_GUILESS_MAIN(TestRuleSetsStatus)
#include "tst_rule_sets_status.moc"
