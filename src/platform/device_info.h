#pragma once
// Facts about the machine the client runs on, read once per process.

#include <QString>

namespace norva::platform {

struct DeviceInfo {
    QString systemName; // "Windows" on Windows; the kernel's family elsewhere
    QString computerName;
    QString displayVersion; // Windows: registry "DisplayVersion", may be empty
    QString buildNumber;    // Windows: the running system's build number
};

// Read on first use and cached for the process.
const DeviceInfo &deviceInfo();

// Reads the facts afresh (what deviceInfo() caches).
DeviceInfo readDeviceInfo();

} // namespace norva::platform
