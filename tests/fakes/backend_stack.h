#pragma once
// The client over a scripted HTTPS backend on loopback: a provider container
// whose API client talks to the scripted server, with the access key in a
// memory protected store, settings in memory (language "en") and a link
// opener that records what it opened.
//
//     BackendStack stack;                        // signed out
//     stack.backend.route(BackendStack::kProfilePath, ScriptedReply::envelope(...));
//     stack.container->read(accessKeySignInProvider)->signInWithAccessKey("k");
//
// Stacks with more of the client (the locations', the connection's) build on
// it, adding their overrides; a test that needs its own container (a view
// fixture) takes `overrides` with `Options::ownContainer` false. Tests that
// set the client up around servers of their own use its pieces:
// `backendConfig()`, `backendSettings()`, `backendTransport()`,
// `backendEnvironment()`.

#include "backend/access_key_store.h"
#include "backend/api_client.h"
#include "core/app_config.h"
#include "core/client_environment.h"
#include "core/external_link.h"
#include "core/l10n/l10n.h"
#include "core/startup_providers.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "fakes/recording_link_opener.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_pki.h"

#include <QStringList>
#include <QTcpServer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace norva::fakes {

// The client's configuration aimed at the scripted backend: the API under
// "https://localhost/api/v1/", pinned to the test leaf's key.
inline AppConfig backendConfig()
{
    AppConfig config;
    config.apiBaseUrl = QStringLiteral("https://localhost/api/v1/");
    config.ipCheckUrl = QStringLiteral("https://ip.example.org/json");
    config.certificatePins = {TestPki::instance().leaf.opensslPin};
    return config;
}

// The settings as stored: `authority` (a server's "localhost:<port>") as the
// API host found earlier, and the language "en" unless `language` is none.
inline OrderedJson backendSettings(const QString &authority,
                                   const std::optional<QString> &language = QStringLiteral("en"))
{
    OrderedJson values = OrderedJson::object();
    if (language)
        values["locale_override"] = language->toStdString();
    values["actualization_domains"] = QStringLiteral("[\"%1\"]").arg(authority).toStdString();
    return values;
}

// The transport trusting the test authority, trying again after 1 ms.
inline ApiTransportSettings backendTransport()
{
    ApiTransportSettings transport;
    transport.ssl = TestPki::instance().clientSslConfiguration();
    transport.retryDelay = [](int) { return std::chrono::milliseconds(1); };
    return transport;
}

// The device and version the requests carry.
inline ClientEnvironment backendEnvironment(bool tv = false)
{
    ClientEnvironment environment;
    environment.deviceId = QStringLiteral("device-1");
    environment.appVersion = QStringLiteral("2.0.1");
    environment.isTv = tv;
    return environment;
}

struct BackendStack {
    static constexpr const char *kProfilePath = "/api/v1/public/subscription/profile";
    static constexpr const char *kStartPath = "/api/v1/public/auth/tg/start";
    static constexpr const char *kCompletePath = "/api/v1/public/auth/tg/complete";
    static constexpr const char
        *kProfileJson = "{\"expiration_at\":\"2030-01-01T00:00:00Z\",\"name\":\"Premium\",\"profile_url\":null}";

    struct Options {
        std::optional<QString> storedKey;
        // Aim the client at a loopback port where nothing listens.
        bool refuseConnections = false;
        // The client environment reports a TV (the TV routes and views).
        bool tv = false;
        // How long a request may wait to connect and between bytes of the
        // answer; none: the client's own limits.
        std::optional<std::chrono::milliseconds> timeouts = std::chrono::seconds(5);
        std::vector<Override> extra;
        // False: no container is made; the test makes one from `overrides`.
        bool ownContainer = true;
    };

    BackendStack() : BackendStack(Options()) {}
    explicit BackendStack(Options options)
    {
        QString authority = backend.authority(QStringLiteral("localhost"));
        if (options.refuseConnections) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            authority = QStringLiteral("localhost:%1").arg(probe.serverPort());
            probe.close();
        }

        settings = memorySettings(backendSettings(authority));
        secure = std::make_shared<MemorySecureStore>();
        if (options.storedKey)
            secure->values.insert(QString::fromLatin1(kAccessKeyEntry), *options.storedKey);
        keys = std::make_shared<AccessKeyStore>(secure, options.storedKey);
        // The store may outlive the stack (a task still holds it), so the
        // recording connection ends with the stack.
        QObject::connect(keys.get(), &AccessKeyStore::signedInChanges, &recorder,
                         [this](bool signedIn) { signedInEvents.push_back(signedIn); });
        ApiTransportSettings transport = backendTransport();
        if (options.timeouts) {
            transport.connectTimeout = *options.timeouts;
            transport.receiveTimeout = *options.timeouts;
        }

        overrides = {
            appConfigProvider.overrideWithValue(backendConfig()),
            settingsStoreProvider.overrideWithValue(settings),
            accessKeyStoreProvider.overrideWithValue(keys),
            secureStoreProvider.overrideWithValue(secure),
            clientEnvironmentProvider.overrideWithValue(backendEnvironment(options.tv)),
            apiTransportSettingsProvider.overrideWithValue(transport),
            platformLocalesProvider.overrideWithValue([]() { return QList<LocaleId>{LocaleId::parse("en_US")}; }),
            linkOpenerProvider.overrideWithValue(links),
        };
        for (auto &o : options.extra)
            overrides.push_back(std::move(o));
        if (options.ownContainer)
            container = std::make_unique<ProviderContainer>(overrides);
    }

    // Requests that reached `path`.
    int calls(const char *path) const
    {
        int count = 0;
        for (const auto &request : backend.requests())
            count += request.path == QLatin1String(path) ? 1 : 0;
        return count;
    }
    // The X-Access-Key of the last request to `path`; none when absent.
    std::optional<QByteArray> lastKeyHeader(const char *path) const
    {
        std::optional<QByteArray> key;
        for (const auto &request : backend.requests())
            if (request.path == QLatin1String(path))
                key = request.header("X-Access-Key");
        return key;
    }
    std::optional<QString> storedKey() const
    {
        const QString entry = QString::fromLatin1(kAccessKeyEntry);
        return secure->values.contains(entry) ? std::optional<QString>(secure->values.value(entry)) : std::nullopt;
    }

    ScriptedHttpServer backend;
    std::shared_ptr<fakes::RecordingLinkOpener> links = std::make_shared<fakes::RecordingLinkOpener>();
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<MemorySecureStore> secure;
    std::shared_ptr<AccessKeyStore> keys;
    std::vector<bool> signedInEvents;
    std::vector<Override> overrides;
    // Declared last, so it goes first and takes the recording connection along.
    QObject recorder;
    std::unique_ptr<ProviderContainer> container;
};

// The Telegram sign-in replies: a started login session whose deep link is
// "https://t.me/norva_bot?start=<session>", and a poll answer with its status
// ("pending", "confirmed", "expired") and, when given, the issued key.
inline QByteArray telegramStartReply(const QString &session)
{
    return QStringLiteral("{\"login_session_id\":\"%1\",\"deeplink\":\"https://t.me/norva_bot?start=%1\"}")
        .arg(session)
        .toUtf8();
}

inline ScriptedReply telegramPollReply(const char *status, const char *key = nullptr)
{
    QByteArray body = QByteArray("{\"status\":\"") + status + "\"";
    if (key)
        body += QByteArray(",\"issued_key\":\"") + key + "\"";
    return ScriptedReply::envelope(body + "}");
}

} // namespace norva::fakes
