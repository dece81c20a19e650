/*
 * Gathers the facts about this installation into one value. The one-argument loader supplies the
 * real device facts to the two-argument one, which waits for the device id; if that fails, the
 * caller gets the exception and no environment.
 */
#include "core/client_environment.h"

#include "core/device_id.h"
#include "platform/device_info.h"

#include <norva/build_config.h>

namespace norva {

QString osVersionText(const platform::DeviceInfo &info)
{
    return info.systemName + QLatin1Char(' ') + info.displayVersion + QStringLiteral(" (build ") + info.buildNumber
           + QLatin1Char(')');
}

QString packageVersion()
{
    static const QString version = QString::fromUtf8(build::kAppVersion);
    return version;
}

QCoro::Task<ClientEnvironment> loadClientEnvironment(SettingsStore &settings)
{
    // The co_await belongs in this same expression: the callee keeps `info` by reference across
    // its own wait, and a temporary argument dies when the full expression ends.
    co_return co_await loadClientEnvironment(settings, platform::deviceInfo());
}

QCoro::Task<ClientEnvironment> loadClientEnvironment(SettingsStore &settings, const platform::DeviceInfo &info)
{
    ClientEnvironment env;
    env.appVersion = packageVersion();
    env.deviceId = co_await getOrCreateDeviceId(settings);
    env.deviceName = info.computerName;
    env.osVersion = osVersionText(info);
    env.platform = QStringLiteral("windows");
    env.isTv = false;
    co_return env;
}

} // namespace norva
