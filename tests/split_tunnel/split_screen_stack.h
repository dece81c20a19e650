#pragma once
// The container both split-tunnel screen tests (desktop and TV) build their
// page on: the settings in memory, a signed-in key, the simulated engine
// under the real connection controller with short timings, a start request
// that counts its builds (and can be refused), the application listing, and
// a rule-set manager whose downloads are counted and land in `ruleSetFolder`.

#include "app/tunnel_options.h"
#include "backend/access_key_store.h"
#include "backend/failures.h"
#include "core/app_config.h"
#include "core/client_environment.h"
#include "core/provider.h"
#include "core/settings_store.h"
#include "engine/simulated_vpn_engine.h"
#include "engine/start_request.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "split_tunnel/app_list.h"
#include "split_tunnel/rule_set_manager.h"
#include "split_tunnel/split_tunnel_settings.h"
#include "support/qml_fixture.h"
#include "support/test_support.h"

#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

namespace norva::test {

struct SplitScreenCounters {
    int builds = 0;
    bool failBuilds = false;
    int downloads = 0;
    // Per start request built: the tags of the rule-set files it carries.
    QList<QStringList> startRuleSets;
};

struct SplitScreenStack {
    std::shared_ptr<SettingsStore> store;
    std::shared_ptr<SimulatedVpnEngine> engine;
    std::shared_ptr<SplitScreenCounters> counters;
    QString ruleSetFolder;
    ClientEnvironment environment;
    QString accessKey;
    // Instead of the simulated engine's applications.
    std::shared_ptr<AppListSource> appSource;
    // The rule-set catalogue and its downloads; without them one file,
    // "geosite-ru", that every download gives at once (counted).
    std::vector<RuleSetGroup> ruleSetCatalogue = {};
    RuleSetDownload ruleSetDownload = {};
};

inline std::vector<Override> splitScreenOverrides(const SplitScreenStack &stack)
{
    using namespace std::chrono_literals;
    auto counters = stack.counters;
    const QString shared = stack.ruleSetFolder;
    std::shared_ptr<AppListSource> appSource = stack.appSource;
    return {
        settingsStoreProvider.overrideWithValue(stack.store),
        accessKeyStoreProvider.overrideWithValue(
            std::make_shared<AccessKeyStore>(std::make_shared<fakes::MemorySecureStore>(), stack.accessKey)),
        clientEnvironmentProvider.overrideWithValue(stack.environment),
        appConfigProvider.overrideWithValue(AppConfig{}),
        vpnEngineProvider.overrideWithValue(std::shared_ptr<VpnEngine>(stack.engine)),
        startRequestBuilderProvider.overrideWith([counters](Ref ref) -> StartRequestBuilder {
            ProviderContainer *container = &ref.container();
            return [counters, container]() -> QCoro::Task<VpnStartRequest> {
                ++counters->builds;
                QStringList tags;
                for (const RuleSetRef &file : tunnelOptionsReader (*container)().splitTunnelRuleSets)
                    tags << file.tag;
                counters->startRuleSets << tags;
                if (counters->failBuilds)
                    throw VpnFailure(QStringLiteral("start refused"));
                co_return VpnStartRequest();
            };
        }),
        disconnectReporterProvider.overrideWithValue([]() -> QCoro::Task<> { co_return; }),
        zorudirionTimingsProvider.overrideWithValue(ZorudirionTimings{20ms, 3000ms, 10s, 50ms}),
        appListSourceProvider.overrideWith([appSource](Ref ref) {
            return appSource ? appSource : makeAppListSource(true, ref.watch(vpnEngineProvider));
        }),
        ruleSetManagerProvider.overrideWith([counters, shared, catalogue = stack.ruleSetCatalogue,
                                             download = stack.ruleSetDownload](Ref ref) {
            RuleSetDownload fetch = download;
            if (!fetch) {
                fetch = [counters](QUrl) -> QCoro::Task<QByteArray> {
                    ++counters->downloads;
                    co_return QByteArray("rules");
                };
            }
            std::vector<RuleSetGroup> groups = catalogue;
            if (groups.empty()) {
                groups = {RuleSetGroup{QStringLiteral("ru"),
                                       {RuleSetFile{QStringLiteral("geosite-ru"),
                                                    QStringLiteral("https://rules.example/ru.srs"), std::nullopt}}}};
            }
            return std::make_shared<RuleSetManager>(
                fetch, ref.read(settingsStoreProvider),
                [shared]() -> QCoro::Task<QString> { co_return QString(shared); }, groups);
        }),
    };
}

// What both screen tests hold around their page: the settings in memory
// (`stored` under "split_tunnel", nothing when empty), the simulated engine,
// the counters, the fixture and the loaded scene, which a test's page class
// sets up; and the steps both take. The scene and the engine go first.
class SplitScreenPage {
public:
    explicit SplitScreenPage(const QString &stored)
    {
        using namespace std::chrono_literals;
        OrderedJson values = OrderedJson::object();
        if (!stored.isEmpty())
            values[kSplitTunnelKey] = stored.toStdString();
        store = fakes::memorySettings(values);
        engine = std::make_shared<SimulatedVpnEngine>(SimulatedVpnEngine::Timings{10ms, 1000ms});
    }
    ~SplitScreenPage()
    {
        delete root;
        fixture.reset();
        runTask(engine->dispose());
    }
    SplitScreenPage(const SplitScreenPage &) = delete;
    SplitScreenPage &operator=(const SplitScreenPage &) = delete;

    SplitTunnelNotifier *settings() { return fixture->container().read(splitTunnelSettingsProvider); }
    VpnZorudirionController *controller() { return fixture->container().read(vpnZorudirionProvider); }
    // The package ids of the apps in the settings, in order.
    QStringList appIds()
    {
        QStringList ids;
        for (const SplitApp &app : settings()->settings().apps)
            ids << app.packageId;
        return ids;
    }
    // Reports failure to the caller, whose check stops the test.
    [[nodiscard]] bool connect()
    {
        if (runTask(controller()->zorudir()).has_value())
            return false;
        return QTest::qWaitFor([&]() { return controller()->state() == VpnZorudirionState::connected; }, 20000);
    }

    QTemporaryDir folder;
    std::shared_ptr<SettingsStore> store;
    std::shared_ptr<SimulatedVpnEngine> engine;
    std::shared_ptr<SplitScreenCounters> counters = std::make_shared<SplitScreenCounters>();
    std::unique_ptr<QmlFixture> fixture;
    QPointer<QQuickItem> root;
};

} // namespace norva::test
