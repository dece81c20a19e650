#pragma once
// Facts about this installation, read once at start-up.

#include <QCoro/QCoroTask>

#include <QString>

namespace norva {

class SettingsStore;
namespace platform {
struct DeviceInfo;
}

struct ClientEnvironment {
    QString deviceId;
    QString deviceName;
    QString osVersion; // e.g. "Windows 23H2 (build 22631)"
    QString appVersion;
    QString platform = QStringLiteral("windows");
    bool isTv = false;

    bool operator==(const ClientEnvironment &) const = default;
};

// "<system> <display version> (build <build>)"; an empty display version
// leaves two blanks, as the backend has always received it.
QString osVersionText(const platform::DeviceInfo &info);

// The application's version, from the build (cached for the process).
QString packageVersion();

QCoro::Task<ClientEnvironment> loadClientEnvironment(SettingsStore &settings);
QCoro::Task<ClientEnvironment> loadClientEnvironment(SettingsStore &settings, const platform::DeviceInfo &info);

} // namespace norva
