#pragma once
// The locations screen's world for tests: the real location list from the
// scripted HTTPS backend, the real connection controller over a scripted
// engine, a start-request builder whose outcome the test chooses (so that a
// reconnect can be made to fail, also after a wait), and a scripted TCP
// probe on its virtual clock for the pings.

#include "backend/failures.h"
#include "core/router.h"
#include "engine/server_locations.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/backend_stack.h"
#include "fakes/scripted_engine.h"
#include "fakes/scripted_probe.h"
#include "locations/gateway_ping.h"
#include "locations/locations_view.h"
#include "support/test_support.h"
#include <QDateTime>

#include <QStringList>

#include <deque>
#include <memory>

namespace norva::test {

// Best (1, with a second best-server entry 11 that is never shown), Germany
// (7, one gateway), Netherlands (8, three), a bridge (9, gateways hidden) and
// Finland (10, none). Pings: de-1 80 ms, nl-1 150, nl-2 250, nl-3 none.
inline const char *kLocationList =
    "[{'id':1,'name':'Best','shortname':'BST','icon_url':'','gateways':[{'name':'auto','address':'best.gw.example'}],"
    "'is_best':true},"
    "{'id':7,'name':'Germany','shortname':'DE','icon_url':'','gateways':[{'name':'de-1','address':'de1.gw.example'}],"
    "'is_best':false},"
    "{'id':8,'name':'Netherlands','shortname':'NL','icon_url':'','gateways':[{'name':'nl-1','address':'nl1.gw.example'}"
    ","
    "{'name':'nl-2','address':'nl2.gw.example'},{'name':'nl-3','address':'nl3.gw.example'}],'is_best':false},"
    "{'id':9,'name':'Bridge','shortname':'BR','icon_url':'','gateways':[{'name':'b-1','address':'b1.gw.example'}],"
    "'is_best':false,'hide_gateways':true},"
    "{'id':10,'name':'Finland','shortname':'FI','icon_url':'','gateways':[],'is_best':false},"
    "{'id':11,'name':'Best 2','shortname':'BST','icon_url':'','gateways':[],'is_best':true}]";

inline QByteArray singleQuoted(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

inline const char *kListPath = "/api/v1/public/connection/list";

// What the start-request builder does on its next calls: "ok", "fail", or
// "hold-fail" (waits for release(), then fails). Beyond the script: ok.
struct BuilderScript {
    std::deque<QString> outcomes;
    SharedCompletion<> gate;
    int calls = 0;

    void release()
    {
        auto open = gate;
        gate = SharedCompletion<>();
        open.complete();
    }
};

inline QCoro::Task<VpnStartRequest> scriptedBuild(std::shared_ptr<BuilderScript> script)
{
    ++script->calls;
    QString outcome = QStringLiteral("ok");
    if (!script->outcomes.empty()) {
        outcome = script->outcomes.front();
        script->outcomes.pop_front();
    }
    if (outcome == u"hold-fail") {
        auto wait = script->gate;
        co_await wait.wait();
    }
    if (outcome != u"ok")
        throw VpnFailure(QStringLiteral("scripted start failure"));
    VpnStartRequest request;
    request.configuration = QStringLiteral("{}");
    co_return request;
}

struct LocationsStack {
    // Builds its own container unless `ownContainer` is false; then the
    // test hands one made from `overrides` to adopt(). With `tv` the client
    // environment reports a TV (the TV routes and views).
    explicit LocationsStack(bool ownContainer = true, bool tv = false) : base(baseOptions(ownContainer, tv))
    {
        backend.route(QLatin1String(kListPath), fakes::ScriptedReply::envelope(singleQuoted(kLocationList)));
        // The shell loads the profile; an active one keeps the user signed in.
        backend.route(QStringLiteral("/api/v1/public/subscription/profile"),
                      fakes::ScriptedReply::envelope(
                          QStringLiteral("{\"expiration_at\":\"%1\",\"name\":\"Pro\",\"profile_url\":null}")
                              .arg(QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate))
                              .toUtf8()));
        scriptPings();
        if (ownContainer)
            adopt(*base.container);
    }

    void adopt(ProviderContainer &made)
    {
        container = &made;
        controller = container->read(vpnZorudirionProvider);
        router = container->read(routerProvider);
    }

    void scriptPings()
    {
        probe->script(QStringLiteral("de1.gw.example"), 443, {fakes::ScriptedProbe::answer(80)});
        probe->script(QStringLiteral("de1.gw.example"), 80, {fakes::ScriptedProbe::answer(90)});
        probe->script(QStringLiteral("nl1.gw.example"), 443, {fakes::ScriptedProbe::answer(150)});
        probe->script(QStringLiteral("nl1.gw.example"), 80, {fakes::ScriptedProbe::refuse()});
        probe->script(QStringLiteral("nl2.gw.example"), 443, {fakes::ScriptedProbe::answer(250)});
        probe->script(QStringLiteral("nl2.gw.example"), 80, {fakes::ScriptedProbe::refuse()});
    }

    ServerLocationList loadList() { return runTask(awaitFuture(*container, locationsProvider)); }

    // Connects through the controller; the engine then reports connected.
    void connectVpn()
    {
        const MaybeFailure failure = runTask(controller->zorudir());
        if (failure)
            throw std::runtime_error(failure->what());
        engine->emitState(VpnZorudirionState::connected);
    }

    int listRequests() const
    {
        int count = 0;
        for (const auto &request : backend.requests())
            count += request.path == QLatin1String(kListPath) ? 1 : 0;
        return count;
    }

    // "7", "8/nl-2" or "none": the stored choice.
    QString savedChoice()
    {
        const auto &selection = container->read(savedServerProvider)->selection();
        if (!selection)
            return QStringLiteral("none");
        QString text = QString::number(selection->location.id);
        if (selection->gateway)
            text += u'/' + selection->gateway->name;
        return text;
    }

    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<BuilderScript> builder = std::make_shared<BuilderScript>();
    std::shared_ptr<fakes::ScriptedEngine> engine = std::make_shared<fakes::ScriptedEngine>(calls);
    std::shared_ptr<fakes::ScriptedProbe> probe = std::make_shared<fakes::ScriptedProbe>();
    // The client over the scripted backend, signed in, with the above.
    fakes::BackendStack base;
    fakes::ScriptedHttpServer &backend = base.backend;
    std::shared_ptr<SettingsStore> &settings = base.settings;
    std::vector<Override> &overrides = base.overrides;
    ProviderContainer *container = nullptr;
    VpnZorudirionController *controller = nullptr;
    AppRouter *router = nullptr;

private:
    fakes::BackendStack::Options baseOptions(bool ownContainer, bool tv)
    {
        using namespace std::chrono_literals;
        fakes::BackendStack::Options options;
        options.storedKey = QStringLiteral("access-key-0042");
        options.tv = tv;
        options.timeouts = std::nullopt;
        options.ownContainer = ownContainer;
        options.extra = {
            vpnEngineProvider.overrideWithValue(engine),
            startRequestBuilderProvider.overrideWithValue([script = builder]() { return scriptedBuild(script); }),
            disconnectReporterProvider.overrideWithValue([]() -> QCoro::Task<> { co_return; }),
            zorudirionTimingsProvider.overrideWithValue(ZorudirionTimings{1h, 1h, 1h, 1h}),
            tcpProbeProvider.overrideWithValue(probe),
            pingClockProvider.overrideWithValue(probe->clock()),
        };
        return options;
    }
};

} // namespace norva::test
