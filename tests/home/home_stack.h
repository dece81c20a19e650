/*
 * Assembles a ready-to-use provider container from a HomeStackOptions. The constructor first
 * prepares the settings and the rule-set manager, which the overrides hold, then builds the
 * container and reads the controller from it. The clock, haptics, engine and settings are shared
 * with the container, so a test can drive or inspect them through the members while the code under
 * test uses the same objects.
 */
#pragma once
// A provider container for the home screen's tests: the real connection
// controller over an engine the test chooses (scripted or simulated), a clock
// the test moves, recording haptics, settings in memory and a rule-set
// manager whose downloads go to a loopback server (or fail at once).

#include "backend/remote_config.h"
#include "core/app_config.h"
#include "core/l10n/l10n.h"
#include "core/startup_providers.h"
#include "engine/clock.h"
#include "engine/start_request.h"
#include "engine/vpn_engine.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/memory_preferences.h"
#include "fakes/recording_haptics.h"
#include "home/home_status.h"
#include "split_tunnel/rule_set_manager.h"

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <vector>

namespace norva::test {

// No time zone is given, so this is noon in the machine's local time.
inline const QDateTime kHomeT0(QDate(2026, 3, 1), QTime(12, 0));

struct HomeStackOptions {
    // Null unless the test sets it; it is passed on to the container unchanged.
    std::shared_ptr<VpnEngine> engine;
    QString ipCheckUrl = QStringLiteral("http://127.0.0.1:9/ip");
    // "split_tunnel" as stored; none: nothing stored (the default, rule-set "ru").
    std::optional<QString> splitTunnel = QStringLiteral(
        "{\"enabled\":true,\"mode\":\"bypassVpn\",\"domains\":[],\"apps\":[],\"ruleSets\":[]}");
    std::vector<RuleSetGroup> catalogue;
    RuleSetDownload download; // none: every download fails at once
    // An hour is far longer than a test runs, so the timings set to it do not elapse in real time.
    ZorudirionTimings timings{std::chrono::hours(1), std::chrono::hours(1), std::chrono::seconds(10),
                              std::chrono::hours(1)};
    bool realClock = false; // the system clock instead of the one the test moves
    // Appended after the stack's own overrides, in the order given.
    std::vector<Override> extra;
};

class HomeStack {
public:
    explicit HomeStack(HomeStackOptions options)
    {
        engine = options.engine;
        AppConfig config;
        config.apiBaseUrl = QStringLiteral("https://127.0.0.1:9/api/v1/");
        config.ipCheckUrl = options.ipCheckUrl;
        OrderedJson values = OrderedJson::object();
        // Fixes the language, so texts do not depend on the stored or system locale.
        values["locale_override"] = "en";
        // With no value the key is left out altogether, which is different from storing an empty
        // string.
        if (options.splitTunnel)
            values["split_tunnel"] = options.splitTunnel->toStdString();
        settings = fakes::memorySettings(values);
        RuleSetDownload download = options.download;
        if (!download) {
            // The co_return is never reached, but it makes the lambda a coroutine. The error
            // therefore surfaces when the task is awaited, as a real download failure would, and
            // not at the call itself.
            download = [](QUrl) -> QCoro::Task<QByteArray> {
                throw RuleSetError("offline");
                co_return QByteArray();
            };
        }
        // The path is copied into the lambda, so the manager holds no pointer to this object.
        const QString shared = folder.path();
        auto manager = std::make_shared<RuleSetManager>(
            download, settings, [shared]() -> QCoro::Task<QString> { co_return QString(shared); }, options.catalogue);
        std::vector<Override> overrides{
            appConfigProvider.overrideWithValue(config),
            settingsStoreProvider.overrideWithValue(settings),
            vpnEngineProvider.overrideWithValue(engine),
            startRequestBuilderProvider.overrideWithValue([]() -> QCoro::Task<VpnStartRequest> {
                VpnStartRequest request;
                request.configuration = QStringLiteral("{}");
                co_return request;
            }),
            disconnectReporterProvider.overrideWithValue([]() -> QCoro::Task<> { co_return; }),
            zorudirionTimingsProvider.overrideWithValue(options.timings),
            hapticFeedbackProvider.overrideWithValue(haptics),
            ruleSetManagerProvider.overrideWithValue(manager),
            platformLocalesProvider.overrideWithValue(
                []() { return QList<LocaleId>{LocaleId::parse(QStringLiteral("en_US"))}; }),
        };
        // The lambda shares the pointed-to time, so assigning to *clock changes what the next
        // reading gives.
        if (!options.realClock)
            overrides.push_back(clockProvider.overrideWithValue([clock = this->clock]() { return *clock; }));
        for (auto &o : options.extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        // A plain pointer into the container, which owns the controller; it is valid until the
        // container is reset.
        controller = container->read(vpnZorudirionProvider);
    }

    // Takes the container down while the folder, settings and engine members still exist.
    // `controller` dangles from here on.
    ~HomeStack() { container.reset(); }

    std::shared_ptr<QDateTime> clock = std::make_shared<QDateTime>(kHomeT0);
    std::shared_ptr<fakes::RecordingHaptics> haptics = std::make_shared<fakes::RecordingHaptics>();
    std::shared_ptr<VpnEngine> engine;
    std::shared_ptr<SettingsStore> settings;
    QTemporaryDir folder;
    std::unique_ptr<ProviderContainer> container;
    VpnZorudirionController *controller = nullptr;
};

} // namespace norva::test
