/*
 * Assembles the configuration from constants set at build time and extends Qt's default TLS
 * configuration with the build's own certificates. The two halves do not depend on each other.
 * installBuildTrustAnchors() has to run before connections take their copy of the default
 * configuration, since a copy made earlier does not gain the added certificates.
 */
#include "core/app_config.h"

#include "core/core_logging.h"

#include <norva/build_config.h>

#include <QSslConfiguration>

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
    // Reached only by a value outside the enumerators.
    return QStringLiteral("AppEnvironment.prod");
}

AppConfig builtInAppConfig()
{
    AppConfig config;
    config.env = AppEnvironment::prod;
    config.apiBaseUrl = QStringLiteral("https://") + QString::fromUtf8(build::kApiHost) + QStringLiteral("/api/v1/");
    config.reservedFlag = false;
    config.ipCheckUrl = QStringLiteral("https://") + QString::fromUtf8(build::kIpCheckHost);
    // Empty parts are dropped: "a;;b" gives two pins, and an empty setting gives an empty list.
    config.certificatePins = QString::fromUtf8(build::kApiPins).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return config;
}

QList<QSslCertificate> buildTrustAnchors()
{
    const QByteArray pem = QByteArray(build::kExtraCaPem).trimmed();
    if (pem.isEmpty())
        return {};
    return QSslCertificate::fromData(pem, QSsl::Pem);
}

void installBuildTrustAnchors()
{
    const QList<QSslCertificate> anchors = buildTrustAnchors();
    if (anchors.isEmpty())
        return;
    // This is a copy of the default, so it has to be set back after the change.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(anchors);
    QSslConfiguration::setDefaultConfiguration(configuration);
    for (const QSslCertificate &anchor : anchors)
        qCWarning(lcCore).noquote() << "this build also trusts the certificate authority"
                                    << anchor.subjectDisplayName();
}

} // namespace norva
