#pragma once
// The built-in configuration of this build: which backend, which public-IP
// lookup service and which certificate pins. Hosts and pins are build-time
// settings (CMake cache variables), never written into the source.

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

namespace norva {

enum class AppEnvironment { prod, dev, staging };

// "AppEnvironment.prod", "AppEnvironment.dev", "AppEnvironment.staging".
QString appEnvironmentText(AppEnvironment env);

struct AppConfig {
    AppEnvironment env = AppEnvironment::prod;
    QString apiBaseUrl; // "https://<api host>/api/v1/"
    bool reservedFlag = false;
    QString ipCheckUrl;          // "https://<lookup host>", without a path
    QStringList certificatePins; // Base64 SHA-256 of the default API host's public key

    bool operator==(const AppConfig &) const = default;
};

AppConfig builtInAppConfig();

// The extra certificate authorities this build trusts besides the system's:
// none, except in a local demo build configured with NORVA_EXTRA_CA_FILE.
QList<QSslCertificate> buildTrustAnchors();
// Adds buildTrustAnchors() to the process's default TLS configuration (which
// every connection of the client starts from); a no-op when there are none.
void installBuildTrustAnchors();

} // namespace norva
