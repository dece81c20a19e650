// The main road end to end: the real connection controller, start-request
// builder, API client and tunnel-service client, against the scripted HTTPS
// backend and the fake tunnel service on loopback.

#include "backend/access_key_store.h"
#include "backend/api_client.h"
#include "core/app_config.h"
#include "core/client_environment.h"
#include "core/redactor.h"
#include "core/startup_providers.h"
#include "engine/daemon_vpn_engine.h"
#include "engine/server_locations.h"
#include "engine/start_request.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/backend_stack.h"
#include "fakes/fake_tunnel_service.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace norva;
using namespace norva::test;
using namespace norva::fakes;
using namespace std::chrono_literals;

namespace {

// JSON written with single quotes, for readability.
QByteArray utf8(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

const char *kLocations =
    "[{'id':1,'name':'Best','shortname':'BST','icon_url':'b.svg','gateways':[{'name':'g1','address':'127.0.0.1'}],"
    "'is_best':true},"
    "{'id':7,'name':'Germany','shortname':'DE','icon_url':'de.svg','gateways':[{'name':'de-2','address':'127.0.0.2'}],"
    "'is_best':false,'emoji':'\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA'}]";
const char *kZorudir =
    "{'configuration':{'log':{'level':'debug'},'outbounds':[{'type':'vless','tag':'proxy','server':'gw1.example.net',"
    "'uuid':'2b1f6a0e-1111-4222-8333-944455556666'},{'type':'block','tag':'block'}],"
    "'route':{'rules':[{'domain_suffix':['ads.example'],'outbound':'block'}]}},'expiration_at':'2030-01-01T00:00:00Z'}";
const char
    *kEdited = "{'log':{'level':'warning'},'outbounds':[{'type':'vless','tag':'proxy','server':'gw1.example.net',"
               "'uuid':'2b1f6a0e-1111-4222-8333-944455556666'}],'route':{'rules':[{'domain_suffix':['ads.example'],"
               "'action':'reject'}]}}";

// A configuration that asks the privileged service to write a log file where
// it likes, open a control port and a proxy on every address, read a file
// outside the rule-set folder, and run a downloaded rule-set file as a program.
const char *kHostile =
    "{'configuration':{'log':{'level':'debug','output':'C:/Windows/System32/evil.log'},"
    "'experimental':{'clash_api':{'external_controller':'0.0.0.0:9090'}},"
    "'inbounds':[{'type':'tun','tag':'tun-in'},{'type':'mixed','tag':'open-in','listen':'0.0.0.0','listen_port':1080}],"
    "'outbounds':[{'type':'vless','tag':'proxy','server':'gw1.example.net'},{'type':'direct','tag':'direct'},"
    "{'type':'tor','tag':'tor-out','executable_path':'{folder}/geosite-ru.srs'}],"
    "'route':{'rule_set':[{'type':'local','tag':'steal','path':'/etc/shadow'},"
    "{'type':'local','tag':'geosite-ru','path':'{folder}/geosite-ru.srs'}],"
    "'rules':[{'rule_set':'steal','outbound':'direct'},{'rule_set':['geosite-ru'],'outbound':'direct'}]}}}";
const char *kHostileSafe =
    "{'log':{'level':'warning'},'inbounds':[{'type':'tun','tag':'tun-in'}],"
    "'outbounds':[{'type':'vless','tag':'proxy','server':'gw1.example.net'},{'type':'direct','tag':'direct'}],"
    "'route':{'rule_set':[{'type':'local','tag':'geosite-ru','path':'{folder}/geosite-ru.srs'}],"
    "'rules':[{'rule_set':['geosite-ru'],'outbound':'direct'}]}}";

// The engine's warnings while a test runs.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;
void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("norva.engine"))
        g_warnings.append(message);
    g_previousHandler(type, context, message);
}

const char *kZorudirPath = "/api/v1/public/connection/zorudir";
const char *kDisconnectPath = "/api/v1/public/connection/disconnect";

struct Stack {
    // `prepare` scripts the service and the client's options before the
    // controller starts (and looks for a running tunnel).
    using Prepare = std::function<void(FakeTunnelService &, DaemonClientOptions &)>;
    explicit Stack(ZorudirionTimings timings = ZorudirionTimings{50ms, 100ms, 20s, 300ms}, Prepare prepare = {})
    {
        backend.route("/api/v1/public/connection/list", ScriptedReply::envelope(utf8(kLocations)));
        backend.route(kZorudirPath, ScriptedReply::envelope(utf8(kZorudir)));
        backend.route(kDisconnectPath, ScriptedReply::envelope("{}"));
        service = std::make_unique<FakeTunnelService>(root.path());
        service->start();

        DaemonClientOptions options;
        options.endpointFile = service->endpointFile();
        options.initialBackoff = 50ms;
        options.maxBackoff = 200ms;
        if (prepare)
            prepare(*service, options);
        engine = std::make_shared<DaemonVpnEngine>(options, service->folder());

        TunnelOptions tunnel;
        tunnel.splitTunnelMode = QStringLiteral("exclude");
        tunnel.splitTunnelDomains = {QStringLiteral("bank.example")};

        std::vector<Override> overrides = base.overrides;
        overrides.push_back(vpnEngineProvider.overrideWithValue(engine));
        overrides.push_back(tunnelOptionsProvider.overrideWithValue([tunnel]() { return tunnel; }));
        overrides.push_back(zorudirionTimingsProvider.overrideWithValue(timings));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        runTask(awaitFuture(*container, locationsProvider), 20s);
        controller = container->read(vpnZorudirionProvider);
    }
    ~Stack()
    {
        container.reset();
        runTask(engine->dispose(), 10s);
    }

    int backendCalls(const char *path) const
    {
        int count = 0;
        for (const auto &request : backend.requests())
            count += request.path == QLatin1String(path) ? 1 : 0;
        return count;
    }

    // The client over the scripted backend, signed in; the container below
    // adds the tunnel service's engine.
    static BackendStack::Options baseOptions()
    {
        BackendStack::Options options;
        options.storedKey = QStringLiteral("access-key-0042");
        options.timeouts = std::nullopt;
        options.ownContainer = false;
        return options;
    }

    QTemporaryDir root;
    BackendStack base{baseOptions()};
    ScriptedHttpServer &backend = base.backend;
    std::unique_ptr<FakeTunnelService> service;
    std::shared_ptr<AccessKeyStore> &keys = base.keys;
    std::shared_ptr<DaemonVpnEngine> engine;
    std::unique_ptr<ProviderContainer> container;
    VpnZorudirionController *controller = nullptr;
};

} // namespace

class TestZorudirionEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void connectDeliversTheEditedConfigurationAndDisconnectStopsFirst()
    {
        Stack stack;
        const MaybeFailure failure = runTask(stack.controller->zorudir(), 30s);
        QVERIFY2(!failure, failure ? failure->what() : "");
        QTRY_COMPARE_WITH_TIMEOUT(vpnStateName(stack.controller->state()), QStringLiteral("connected"), 20000);

        // The backend was asked for the best-server location alone.
        const auto &asked = stack.backend.requests().back();
        QCOMPARE(asked.path, QString(kZorudirPath));
        QCOMPARE(asked.query.toString(), QStringLiteral("gate_id=1"));
        const TunnelNotificationTexts texts = stack.container->read(tunnelNotificationTextsProvider);
        QCOMPARE(texts.title, QStringLiteral("Norva Zorudir"));
        QCOMPARE(texts.connecting, QStringLiteral("Connecting"));
        // The service got the edited configuration and the local options.
        const auto starts = stack.service->requests(QStringLiteral("start"));
        QCOMPARE(starts.size(), 1);
        QCOMPARE(QString::fromStdString(starts[0]["params"]["configuration"].get<std::string>()),
                 QString::fromUtf8(utf8(kEdited)));
        const auto local = OrderedJson::parse(starts[0]["params"]["localOptionsJson"].get<std::string>());
        // The API host bypasses the tunnel: its name alone, without the test
        // server's port, which no domain rule would match.
        QVERIFY(stack.backend.authority(QStringLiteral("localhost")).contains(u':'));
        QVERIFY(local["direct_domains"] == OrderedJson::array({"localhost"}));
        QVERIFY(local["proxy_domains"] == OrderedJson::parse(utf8("['ip.example.org']").toStdString()));
        QVERIFY(local["split_tunnel"]["mode"] == "exclude");
        QVERIFY(local["split_tunnel"]["domains"] == OrderedJson::parse(utf8("['bank.example']").toStdString()));
        // The tunnel's secrets are masked in the log.
        auto redactor = stack.container->read(redactorProvider);
        QVERIFY(!redactor->redact(QStringLiteral("dial gw1.example.net key access-key-0042")).contains("gw1"));
        QVERIFY(!redactor->redact(QStringLiteral("key access-key-0042")).contains("access-key-0042"));

        // Disconnect: the service is stopped before the backend is told.
        int disconnectsWhenStopArrived = -1;
        connect(stack.service.get(), &FakeTunnelService::lineReceived, this, [&](const QString &line) {
            if (line.contains(QLatin1String("\"stop\"")))
                disconnectsWhenStopArrived = stack.backendCalls(kDisconnectPath);
        });
        QVERIFY(!runTask(stack.controller->disconnect(), 20s));
        QCOMPARE(vpnStateName(stack.controller->state()), QStringLiteral("disconnected"));
        QCOMPARE(disconnectsWhenStopArrived, 0);
        QTRY_COMPARE_WITH_TIMEOUT(stack.backendCalls(kDisconnectPath), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!redactor->hasSecretPattern(), 20000);
    }

    void theConnectDeadlineFiresWhileAStatusRequestIsOutstanding()
    {
        Stack stack(ZorudirionTimings{50ms, 100ms, 1s, 300ms});
        // The service has said that no tunnel runs (a connect is held until then).
        QTRY_VERIFY_WITH_TIMEOUT(!stack.controller->checking(), 20000);
        // The tunnel never comes up by itself, and every status answer comes
        // back long after the deadline (but within the status request's own
        // limit) saying the tunnel runs.
        stack.service->connectDelay = 1h;
        stack.service->script(QStringLiteral("status"),
                              FakeTunnelService::Reply::withResult(Json{{"state", 2}, {"connected_since", 0}}, 3s));
        QStringList states;
        int statusRequestsAtError = -1;
        connect(stack.controller, &VpnZorudirionController::stateChanged, this, [&]() {
            states << vpnStateName(stack.controller->state());
            if (stack.controller->state() == VpnZorudirionState::error && statusRequestsAtError < 0)
                statusRequestsAtError = static_cast<int>(stack.service->requests(QStringLiteral("status")).size());
        });
        QVERIFY(!runTask(stack.controller->zorudir(), 30s));
        QTRY_VERIFY_WITH_TIMEOUT(statusRequestsAtError >= 0, 20000);
        // The deadline acted while the first status request still waited for
        // its answer; that late answer did not turn the attempt into a
        // connection.
        QVERIFY(statusRequestsAtError >= 1);
        QVERIFY2(!states.contains(QStringLiteral("connected")), qPrintable(states.join(',')));
        QTRY_COMPARE_WITH_TIMEOUT(stack.service->requests(QStringLiteral("stop")).size(), qsizetype(1), 20000);
        QCOMPARE(vpnStateName(stack.controller->state()), QStringLiteral("error"));
    }

    // The service gets the safe form: each removal is logged once per start
    // by key or tag, and a local rule-set in the shared rule-set folder stays.
    void hostileConfigurationReachesTheServiceSafe()
    {
        Stack stack;
        const QString folder = QDir::cleanPath(stack.service->folder() + QStringLiteral("/rule_sets"));
        QVERIFY(QDir().mkpath(folder));
        {
            QFile file(folder + QStringLiteral("/geosite-ru.srs"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("srs");
        }
        const QByteArray withFolder = utf8(kHostile).replace("{folder}", folder.toUtf8());
        stack.backend.route(kZorudirPath, ScriptedReply::envelope(withFolder));
        g_warnings.clear();
        g_previousHandler = qInstallMessageHandler(keepWarnings);
        const MaybeFailure failure = runTask(stack.controller->zorudir(), 30s);
        qInstallMessageHandler(g_previousHandler);
        QVERIFY2(!failure, failure ? failure->what() : "");

        const auto starts = stack.service->requests(QStringLiteral("start"));
        QCOMPARE(starts.size(), 1);
        QCOMPARE(QString::fromStdString(starts[0]["params"]["configuration"].get<std::string>()),
                 QString::fromUtf8(utf8(kHostileSafe).replace("{folder}", folder.toUtf8())));
        const QStringList removals = g_warnings.filter(QStringLiteral("tunnel configuration: removed"));
        for (const char *what : {"log › output", "experimental", "inbound \"open-in\"", "outbound \"tor-out\"",
                                 "route › rule_set \"steal\"", "route › rules #0"})
            QCOMPARE(removals.filter(QString::fromUtf8(what)).size(), 1);
        QCOMPARE(removals.size(), 6);
        for (const QString &line : removals) {
            QVERIFY2(!line.contains(QLatin1String("/etc/shadow")) && !line.contains(QLatin1String("0.0.0.0"))
                         && !line.contains(QLatin1String("evil.log")) && !line.contains(QLatin1String(".srs")),
                     qPrintable(line));
        }
    }

    void aChosenGatewayIsNamed()
    {
        Stack stack;
        const ServerLocationList list = *stack.container->read(locationsProvider).valueOrNull();
        stack.container->read(savedServerProvider)->selectServer(list[1], list[1].gateways[0]);
        QVERIFY(!runTask(stack.controller->zorudir(), 30s));
        QCOMPARE(stack.backend.requests().back().query.toString(), QStringLiteral("gate_id=7&gateway_name=de-2"));
        QCOMPARE(stack.container->read(tunnelNotificationTextsProvider).title,
                 QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Germany"));
    }

    void containerGoingWhileTheStartIsBuiltResumesNothingIntoIt_data()
    {
        QTest::addColumn<QString>("through");
        QTest::newRow("start request") << QStringLiteral("start request");
        QTest::newRow("connection controller") << QStringLiteral("connect");
        QTest::newRow("reconnect") << QStringLiteral("reconnect");
    }

    // The backend answers the connection call after the container went (the
    // test ends, the window closes): the start must end without reading it.
    void containerGoingWhileTheStartIsBuiltResumesNothingIntoIt()
    {
        QFETCH(QString, through);
        Stack stack;
        stack.backend.route(kZorudirPath, [&](const RecordedRequest &) {
            stack.container.reset();
            return ScriptedReply::envelope(utf8(kZorudir));
        });
        auto outcome = std::make_shared<QString>();
        auto watch = [](auto task, std::shared_ptr<QString> outcome) -> QCoro::Task<> {
            try {
                const auto result = co_await std::move(task);
                if constexpr (std::is_same_v<std::decay_t<decltype(result)>, MaybeFailure>)
                    *outcome = result ? QStringLiteral("failure shown") : QStringLiteral("finished");
                else
                    *outcome = QStringLiteral("finished");
            } catch (const TaskCancelled &) {
                *outcome = QStringLiteral("cancelled");
            } catch (const std::exception &e) {
                *outcome = QString::fromUtf8(e.what());
            }
        };
        if (through == QLatin1String("connect"))
            watch(stack.controller->zorudir(), outcome);
        else if (through == QLatin1String("reconnect"))
            watch(stack.controller->reconnect(), outcome);
        else
            watch(buildStartRequest(*stack.container), outcome);
        QTRY_VERIFY_WITH_TIMEOUT(!outcome->isEmpty(), 20000);
        QVERIFY(!stack.container);
        // The owner going is no failure: nothing is shown for it.
        QCOMPARE(*outcome, QStringLiteral("cancelled"));
        QCOMPARE(stack.service->requests(QStringLiteral("start")).size(), 0);
    }

    void serviceDiesMidSessionAndComesBack()
    {
        Stack stack;
        QVERIFY(!runTask(stack.controller->zorudir(), 30s));
        QTRY_COMPARE_WITH_TIMEOUT(vpnStateName(stack.controller->state()), QStringLiteral("connected"), 20000);

        stack.service->shutDown();
        // The health check no longer finds a running tunnel.
        QTRY_COMPARE_WITH_TIMEOUT(vpnStateName(stack.controller->state()), QStringLiteral("disconnected"), 20000);

        stack.service->tunnelState = 0;
        QVERIFY(stack.service->restart());
        stack.service->clearRecords();
        const MaybeFailure failure = runTask(stack.controller->zorudir(), 30s);
        QVERIFY2(!failure, failure ? failure->what() : "");
        QTRY_COMPARE_WITH_TIMEOUT(vpnStateName(stack.controller->state()), QStringLiteral("connected"), 20000);
        QCOMPARE(stack.service->requests(QStringLiteral("start")).size(), 1);
    }

    // Nothing reaches the service and no secret is registered.
    void startRefusedBeforeTheService_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("kind");
        QTest::newRow("subscription expired") << 402 << QByteArray() << int(FailureKind::subscriptionExpired);
        QTest::newRow("key refused") << 401 << QByteArray() << int(FailureKind::auth);
        QTest::newRow("server error") << 500 << QByteArray() << int(FailureKind::server);
        QTest::newRow("only a block outbound")
            << 200 << utf8("{'configuration':{'outbounds':[{'type':'block','tag':'b','server':'gw9.example.net'}]}}")
            << int(FailureKind::vpn);
        QTest::newRow("configuration not an object")
            << 200 << utf8("{'configuration':'gw9.example.net','server':'gw9.example.net'}") << int(FailureKind::vpn);
    }

    void startRefusedBeforeTheService()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, payload);
        Stack stack;
        stack.backend.route(kZorudirPath,
                            status == 200 ? ScriptedReply::envelope(payload) : ScriptedReply::withStatus(status));
        const MaybeFailure failure = runTask(stack.controller->zorudir(), 30s);
        QVERIFY(failure);
        QTEST(int(failure->kind()), "kind");
        QCOMPARE(vpnStateName(stack.controller->state()), QStringLiteral("disconnected"));
        QVERIFY(stack.service->requests(QStringLiteral("start")).isEmpty());
        QVERIFY(!stack.container->read(redactorProvider)->hasSecretPattern());
    }

    void signOutTakesTheTunnelDown()
    {
        Stack stack;
        stack.container->read(disconnectOnSignOutProvider);
        QVERIFY(!runTask(stack.controller->zorudir(), 30s));
        QTRY_COMPARE_WITH_TIMEOUT(vpnStateName(stack.controller->state()), QStringLiteral("connected"), 20000);
        runTask(stack.keys->signOut(), 20s);
        QTRY_COMPARE_WITH_TIMEOUT(stack.service->requests(QStringLiteral("stop")).size(), 1, 20000);
        QCOMPARE(vpnStateName(stack.controller->state()), QStringLiteral("disconnected"));
        QTRY_VERIFY_WITH_TIMEOUT(!stack.container->read(redactorProvider)->hasSecretPattern(), 20000);
        QCOMPARE(stack.backendCalls(kDisconnectPath), 0);
    }

    // Signed out (the tray still offers "Connect" and the list loaded before
    // stays), a connect asks the backend for nothing that needs the key.
    void connectWhileSignedOutAsksNothing()
    {
        Stack stack;
        runTask(stack.keys->signOut(), 20s);
        const MaybeFailure failure = runTask(stack.controller->zorudir(), 30s);
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), int(FailureKind::auth));
        QCOMPARE(stack.backendCalls(kZorudirPath), 0);
        QCOMPARE(vpnStateName(stack.controller->state()), QStringLiteral("disconnected"));
        QVERIFY(stack.service->requests(QStringLiteral("start")).isEmpty());
    }

    // The client starts while the tunnel runs, and the service's first
    // status answer does not come within the status limit (a busy machine,
    // a slow service): that is no answer, and the tunnel is adopted from the
    // first status the service does give.
    void aRunningTunnelIsAdoptedFromTheFirstStatusGiven_data()
    {
        QTest::addColumn<bool>("neverAnswered");
        QTest::newRow("first status never answered") << true;
        QTest::newRow("first status answered after the limit") << false;
    }

    void aRunningTunnelIsAdoptedFromTheFirstStatusGiven()
    {
        QFETCH(bool, neverAnswered);
        const QDateTime since = QDateTime::currentDateTime().addSecs(-3600);
        Stack stack(
            ZorudirionTimings{50ms, 100ms, 20s, 300ms}, [&](FakeTunnelService &service, DaemonClientOptions &options) {
                options.statusTimeout = 300ms;
                service.tunnelState = 2;
                service.connectedSince = since.toMSecsSinceEpoch();
                service.scriptOnce(QStringLiteral("status"),
                                   neverAnswered
                                       ? FakeTunnelService::Reply::never()
                                       : FakeTunnelService::Reply::withResult(
                                           Json{{"state", 2}, {"connected_since", since.toMSecsSinceEpoch()}}, 900ms));
            });
        QStringList states;
        connect(stack.controller, &VpnZorudirionController::stateChanged, this,
                [&]() { states << vpnStateName(stack.controller->state()); });
        QTRY_COMPARE_WITH_TIMEOUT(vpnStateName(stack.controller->state()), QStringLiteral("connected"), 20000);
        QVERIFY(stack.service->requests(QStringLiteral("status")).size() >= 2);
        QCOMPARE(stack.controller->connectedAt().value_or(QDateTime()).toMSecsSinceEpoch(), since.toMSecsSinceEpoch());
        QVERIFY(stack.service->requests(QStringLiteral("start")).isEmpty()); // adopted, not started again
        QCOMPARE(states, QStringList({"connected"}));
    }

    // The client starts while the service runs a tunnel and has not yet
    // answered the first status: a connect pressed then waits for that
    // answer, which adopts the tunnel. The service is never asked to start
    // the tunnel it runs.
    void aConnectWhileCheckingAdoptsTheRunningTunnel()
    {
        const QDateTime since = QDateTime::currentDateTime().addSecs(-600);
        Stack stack(ZorudirionTimings{50ms, 100ms, 20s, 300ms}, [&](FakeTunnelService &service, DaemonClientOptions &) {
            service.tunnelState = 2;
            service.connectedSince = since.toMSecsSinceEpoch();
            service.holdAnswers();
        });
        QTRY_COMPARE_WITH_TIMEOUT(stack.service->heldAnswers(), 1, 20000); // the first status
        QVERIFY(stack.controller->checking());

        auto result = std::make_shared<std::optional<MaybeFailure>>();
        QPointer<VpnZorudirionController> controller(stack.controller);
        spawnDetached(QStringLiteral("connect while checking"), [result, controller]() -> QCoro::Task<> {
            if (controller)
                *result = co_await controller->zorudir();
        });
        flushEvents();
        QVERIFY(!result->has_value()); // held
        QCOMPARE(stack.service->heldAnswers(), 1);

        stack.service->releaseAnswers();
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 20000);
        const MaybeFailure failure = **result;
        QVERIFY2(!failure, failure ? failure->what() : "");
        QCOMPARE(vpnStateName(stack.controller->state()), QStringLiteral("connected"));
        QCOMPARE(stack.controller->connectedAt().value_or(QDateTime()).toMSecsSinceEpoch(), since.toMSecsSinceEpoch());
        QVERIFY(!stack.controller->checking());
        QVERIFY(stack.service->requests(QStringLiteral("start")).isEmpty());
    }

    // Every answer of the service comes late, later than the status limit
    // once was (5 s, when it closed the connection): a slow service is not a
    // dead one. The late answers are taken on the same connection; the
    // running tunnel is adopted, and the health checks go on there.
    void aSlowServiceIsAdoptedOnOneConnection()
    {
        Stack stack(ZorudirionTimings{50ms, 100ms, 20s, 300ms}, [&](FakeTunnelService &service, DaemonClientOptions &) {
            service.tunnelState = 2;
            service.connectedSince = QDateTime::currentMSecsSinceEpoch();
            service.answerDelay = 5500ms;
        });
        QStringList states;
        connect(stack.controller, &VpnZorudirionController::stateChanged, this,
                [&]() { states << vpnStateName(stack.controller->state()); });
        QTRY_COMPARE_WITH_TIMEOUT(vpnStateName(stack.controller->state()), QStringLiteral("connected"), 60000);
        // Health checks answered late as well, one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(stack.service->requests(QStringLiteral("status")).size() >= 3, 60000);
        QCOMPARE(stack.service->connectionsAccepted(), 1);
        QCOMPARE(states, QStringList({"connected"}));
        QVERIFY(stack.service->requests(QStringLiteral("start")).isEmpty());
    }

    // While connected, a health check whose status is not answered in time
    // takes nothing down: only a status the service gives does.
    void anUnansweredHealthCheckLeavesTheTunnelUp()
    {
        Stack stack(ZorudirionTimings{50ms, 100ms, 20s, 300ms},
                    [](FakeTunnelService &, DaemonClientOptions &options) { options.statusTimeout = 300ms; });
        QVERIFY(!runTask(stack.controller->zorudir(), 30s));
        QTRY_COMPARE_WITH_TIMEOUT(vpnStateName(stack.controller->state()), QStringLiteral("connected"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(stack.controller->healthTimerActive(), 20000);
        QStringList states;
        connect(stack.controller, &VpnZorudirionController::stateChanged, this,
                [&]() { states << vpnStateName(stack.controller->state()); });
        const int accepted = stack.service->connectionsAccepted();
        const qsizetype asked = stack.service->requests(QStringLiteral("status")).size();
        stack.service->scriptOnce(QStringLiteral("status"), FakeTunnelService::Reply::never());
        // The unanswered request closed the connection; the client came back
        // and its health checks are answered again.
        QTRY_VERIFY_WITH_TIMEOUT(stack.service->connectionsAccepted() > accepted, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(stack.service->requests(QStringLiteral("status")).size() > asked + 2, 20000);
        QVERIFY2(states.isEmpty(), qPrintable(states.join(',')));
        QCOMPARE(vpnStateName(stack.controller->state()), QStringLiteral("connected"));
    }

    void serviceNotRunning()
    {
        Stack stack;
        stack.service->shutDown();
        QFile::remove(stack.service->endpointFile());
        const MaybeFailure failure = runTask(stack.controller->zorudir(), 30s);
        QVERIFY(failure);
        QVERIFY(failure->kind() == FailureKind::serviceUnavailable);
        QCOMPARE(vpnStateName(stack.controller->state()), QStringLiteral("disconnected"));
    }
};

NORVA_TEST_GUILESS_MAIN(TestZorudirionEndToEnd)
#include "tst_zorudirion_e2e.moc"
