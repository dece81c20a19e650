#include "core/app_config.h"

#include <norva/build_config.h>

namespace norva {

QString appEnvironmentText(AppEnvironment env)
{
    switch (env) {
    case AppEnvironment::prod:
        return QStringLiteral("AppEnvironment.prod");
    case AppEnvironment::dev:
        return QStringLiteral("AppEnvironment.dev");
    case AppEnvironment::staging:
        return QStringLiteral("AppEnvironment.staging");
    }
    return QStringLiteral("AppEnvironment.prod");
}

AppConfig builtInAppConfig()
{
    AppConfig config;
    config.env = AppEnvironment::prod;
    config.apiBaseUrl = QStringLiteral("https://") + QString::fromUtf8(build::kApiHost) + QStringLiteral("/api/v1/");
    config.reservedFlag = false;
    config.ipCheckUrl = QStringLiteral("https://") + QString::fromUtf8(build::kIpCheckHost);
    config.certificatePins = QString::fromUtf8(build::kApiPins).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return config;
}

} // namespace norva
