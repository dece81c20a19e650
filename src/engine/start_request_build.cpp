// Building the start request: the parts that read the providers.

#include "engine/start_request.h"

#include "backend/access_key_store.h"
#include "backend/endpoints.h"
#include "backend/failures.h"
#include "backend/remote_config.h"
#include "backend/subscription_profile.h"
#include "core/l10n/l10n.h"
#include "core/redactor.h"
#include "core/startup_providers.h"
#include "engine/engine_logging.h"
#include "engine/server_locations.h"
#include "engine/vpn_engine.h"
#include "engine/vpn_engine_provider.h"

#include <QDir>

namespace norva {

namespace {

// The edited configuration must still be able to carry traffic: a start
// without any outbound would bring up a tunnel that drops everything.
bool hasUsableOutbound(const OrderedJson &payload, const OrderedJson &edited)
{
    const auto source = payload.is_object() ? payload.find("configuration") : payload.end();
    if (!payload.is_object() || source == payload.end() || !source->is_object())
        return false;
    const auto outbounds = edited.find("outbounds");
    return outbounds != edited.end() && outbounds->is_array() && !outbounds->empty();
}

// The rule-set folder under the engine's shared directory. When the engine
// cannot tell its directory, no local rule-set is trusted.
QCoro::Task<QString> ruleSetFolderOf(std::shared_ptr<VpnEngine> engine)
{
    try {
        const QString shared = co_await engine->sharedDirectory();
        if (shared.isEmpty())
            co_return QString();
        co_return QDir::cleanPath(shared + u'/' + QLatin1String(kRuleSetFolderName));
    } catch (...) {
        qCWarning(lcEngine).noquote() << "shared directory unknown; no local rule-set is trusted in this start";
        co_return QString();
    }
}

} // namespace

QString locationTitle(const std::optional<SelectedServer> &selection, const QString &fallback)
{
    if (!selection || selection->location.isBest)
        return fallback;
    const QString emoji = selection->location.emoji.value_or(QString()).trimmed();
    if (!emoji.isEmpty())
        return emoji + QLatin1Char(' ') + selection->location.name;
    return selection->location.name;
}

const Provider<TunnelNotificationTexts> tunnelNotificationTextsProvider("tunnelNotificationTextsProvider", [](Ref ref) {
    const std::optional<SelectedServer> selection = ref.watch(selectedServerProvider);
    ref.watch(appLocalizationProvider); // follows the language in effect
    const AppL10n &l10n = nonViewL10n(ref.container());
    TunnelNotificationTexts texts;
    texts.title = locationTitle(selection, QStringLiteral("Norva Zorudir"));
    texts.connecting = l10n.connecting();
    texts.connected = l10n.connected();
    texts.stop = l10n.disconnectAction();
    return texts;
});

QCoro::Task<VpnStartRequest> buildStartRequest(ProviderContainer &container)
{
    // The container may go while the request is in flight.
    const ScopeGuard alive = container.tasks().guard();
    // 1. The selection.
    const std::optional<SelectedServer> selection = container.read(selectedServerProvider);
    if (!selection)
        throw VpnFailure(QStringLiteral("No server selected"));
    // The configuration needs the key. Signed out (the tray still offers a
    // connect, and a list loaded before keeps a selection) nothing is asked.
    if (!container.read(signedInKeyProvider))
        throw AuthFailure(401);

    // 2. The tunnel configuration for it; a failure ends the build here.
    std::shared_ptr<VpnEngine> engine = container.read(vpnEngineProvider);
    const ZorudirionApi api = container.read(connectionApiProvider);
    std::optional<QString> gatewayName;
    if (selection->gateway)
        gatewayName = selection->gateway->name;
    const ZorudirResponse reply = co_await api.requestZorudirion(static_cast<int>(selection->location.id), gatewayName);
    alive.check();

    // 3.-4. The remote configuration and the edited tunnel configuration.
    const RemoteConfig remote = container.read(remoteConfigProvider)->state();
    TunnelConfigTrust trust;
    if (engine)
        trust.ruleSetFolder = co_await ruleSetFolderOf(engine);
    QStringList removed;
    const OrderedJson edited = editTunnelConfiguration(reply.json, true, trust, &removed);
    for (const QString &what : removed)
        qCWarning(lcEngine).noquote() << "tunnel configuration: removed" << what;
    if (!hasUsableOutbound(reply.json, edited))
        throw VpnFailure(QStringLiteral("Tunnel configuration has no usable outbound"));

    // 5. The secrets, replacing those of the previous start.
    QStringList secrets = collectConfigSecrets(reply.json);
    if (const auto keys = container.read(accessKeyStoreProvider)) {
        if (const std::optional<QString> key = keys->keyInUse(); key && !secrets.contains(*key))
            secrets.append(*key);
    }
    if (!remote.apiHost.isEmpty() && !secrets.contains(remote.apiHost))
        secrets.append(remote.apiHost);
    container.read(redactorProvider)->setSecretValues(secrets);

    // 6.-12. The user's options, the routed domains and the texts.
    const TunnelOptions options = container.read(tunnelOptionsProvider)();
    const RoutedDomains domains = bypassAndProxyDomains(remote, options.splitTunnelMode);
    const TunnelNotificationTexts texts = container.read(tunnelNotificationTextsProvider);

    // 13.
    VpnStartRequest request;
    request.configuration = QString::fromStdString(edited.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
    request.dnsServers = options.dnsServers;
    request.splitTunnelMode = options.splitTunnelMode;
    request.splitTunnelApps = options.splitTunnelApps;
    request.splitTunnelDomains = options.splitTunnelDomains;
    request.splitTunnelDomainSuffixes = options.splitTunnelDomainSuffixes;
    request.splitTunnelRoutes = options.splitTunnelRoutes;
    request.splitTunnelRuleSets = options.splitTunnelRuleSets;
    request.directDomains = domains.directDomains;
    request.proxyDomains = domains.proxyDomains;
    request.networkStack = options.networkStack;
    request.memoryLimit = options.memoryLimit;
    request.notificationTitle = texts.title;
    request.notificationZorudiring = texts.connecting;
    request.notificationZorudired = texts.connected;
    request.notificationStop = texts.stop;
    co_return request;
}

} // namespace norva
