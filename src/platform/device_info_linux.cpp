// The nearest real values on Linux: the host name, the distribution's
// pretty name as the "display version", the kernel release as the build.
#include "platform/device_info.h"

#include <QSysInfo>

namespace norva::platform {

DeviceInfo readDeviceInfo()
{
    DeviceInfo info;
    info.systemName = QSysInfo::kernelType() == QLatin1String("linux") ? QStringLiteral("Linux")
                                                                       : QSysInfo::kernelType();
    info.computerName = QSysInfo::machineHostName();
    info.displayVersion = QSysInfo::prettyProductName();
    info.buildNumber = QSysInfo::kernelVersion();
    return info;
}

const DeviceInfo &deviceInfo()
{
    static const DeviceInfo info = readDeviceInfo();
    return info;
}

} // namespace norva::platform
