#include "platform/device_info.h"

#include <QSettings>
#include <QSysInfo>

#include <windows.h>

namespace norva::platform {

DeviceInfo readDeviceInfo()
{
    DeviceInfo info;
    info.systemName = QStringLiteral("Windows");

    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    info.computerName = GetComputerNameW(name, &size) ? QString::fromWCharArray(name, int(size))
                                                      : QSysInfo::machineHostName();

    const QSettings version(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                            QSettings::NativeFormat);
    info.displayVersion = version.value(QStringLiteral("DisplayVersion")).toString();
    // kernelVersion() is "major.minor.build" of the running system.
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    info.buildNumber = parts.size() >= 3 ? parts.at(2) : version.value(QStringLiteral("CurrentBuildNumber")).toString();
    return info;
}

const DeviceInfo &deviceInfo()
{
    static const DeviceInfo info = readDeviceInfo();
    return info;
}

} // namespace norva::platform
