/*
 * Converts the Qt-free Windows record into a DeviceInfo and keeps one copy for the process, filled
 * by the first call of deviceInfo.
 */
#include "platform/device_info.h"
#include "platform/device_info_win32.h"

#include <QSysInfo>

namespace norva::platform {

namespace {
QString fromWide(const std::wstring &text)
{
    return QString::fromWCharArray(text.data(), qsizetype(text.size()));
}
} // namespace

DeviceInfo readDeviceInfo()
{
    const win32::DeviceRecord record = win32::readDeviceRecord();
    DeviceInfo info;
    info.systemName = QStringLiteral("Windows");
    // Qt's host name stands in only when the record has no name; the texts below may stay empty.
    info.computerName = record.computerName ? fromWide(*record.computerName) : QSysInfo::machineHostName();
    info.displayVersion = fromWide(record.displayVersion);
    info.buildNumber = fromWide(record.buildNumber);
    return info;
}

const DeviceInfo &deviceInfo()
{
    static const DeviceInfo info = readDeviceInfo();
    return info;
}

} // namespace norva::platform
