/*
 * Defines the providers through which start-up hands out its values, and the test-run flag. Five
 * have no value of their own, so a read without an override fails instead of yielding an invented
 * default. The other three compute theirs.
 */
#include "core/startup_providers.h"

#include <QtGlobal>

namespace norva {

const Provider<AppConfig> appConfigProvider("appConfigProvider", Provider<AppConfig>::mustBeOverridden());

const Provider<std::shared_ptr<SettingsStore>>
    settingsStoreProvider("settingsStoreProvider", Provider<std::shared_ptr<SettingsStore>>::mustBeOverridden());

const Provider<std::shared_ptr<SecureStore>>
    secureStoreProvider("secureStoreProvider", Provider<std::shared_ptr<SecureStore>>::mustBeOverridden());

const Provider<std::shared_ptr<AccessKeyStore>>
    accessKeyStoreProvider("accessKeyStoreProvider", Provider<std::shared_ptr<AccessKeyStore>>::mustBeOverridden());

const Provider<ClientEnvironment> clientEnvironmentProvider("clientEnvironmentProvider",
                                                            Provider<ClientEnvironment>::mustBeOverridden());

const Provider<StartupTask> startupTaskProvider("startupTaskProvider", [](Ref) -> StartupTask {
    return []() -> QCoro::Task<> { co_return; };
});

// Reads the client environment, so it too depends on that provider being overridden first.
const Provider<bool> tvLayoutProvider("tvLayoutProvider",
                                      [](Ref ref) { return ref.read(clientEnvironmentProvider).isTv; });

const FutureProvider<QString> appVersionProvider("appVersionProvider",
                                                 [](Ref) -> QCoro::Task<QString> { co_return packageVersion(); });

bool testRunFlagFrom(const std::optional<QByteArray> &value)
{
    return value && *value == "true";
}

bool isTestRun()
{
    // An unset variable is passed on as none, which counts as false. The static keeps the first
    // answer, so changing the environment later has no effect on it.
    static const bool flag = testRunFlagFrom(qEnvironmentVariableIsSet(kTestRunVariable)
                                                 ? std::optional<QByteArray>(qgetenv(kTestRunVariable))
                                                 : std::nullopt);
    return flag;
}

} // namespace norva
