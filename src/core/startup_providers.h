#pragma once
// The providers that start-up fills, and the small process-wide flags that
// every area may read.

#include "core/app_config.h"
#include "core/client_environment.h"
#include "core/provider.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace norva {

class SettingsStore;
class SecureStore;
class AccessKeyStore;

// The task the splash screen runs before leading on.
using StartupTask = std::function<QCoro::Task<>()>;

// Filled by main(); reading one without an override throws
// ProviderStateError("Provider must be overridden in main()").
extern const Provider<AppConfig> appConfigProvider;
extern const Provider<std::shared_ptr<SettingsStore>> settingsStoreProvider;
extern const Provider<std::shared_ptr<SecureStore>> secureStoreProvider;
extern const Provider<std::shared_ptr<AccessKeyStore>> accessKeyStoreProvider;
extern const Provider<ClientEnvironment> clientEnvironmentProvider;

// Default: a task that completes at once.
extern const Provider<StartupTask> startupTaskProvider;
// Whether the TV layout is used: the client environment's isTv.
extern const Provider<bool> tvLayoutProvider;
// The application's version, read once from the build.
extern const FutureProvider<QString> appVersionProvider;

// The test runner's variable: NORVA_TEST.
inline constexpr const char *kTestRunVariable = "NORVA_TEST";
// True exactly when the variable holds "true" (case-sensitive).
bool testRunFlagFrom(const std::optional<QByteArray> &value);
// testRunFlagFrom(the environment), computed once per process.
bool isTestRun();

} // namespace norva
