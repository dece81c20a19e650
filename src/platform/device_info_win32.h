#pragma once
// The Windows device facts in plain C++ over the Win32 API: no Qt header, so
// that this unit also compiles with a cross compiler and runs in the Win32
// test program (tests/platform/win32). device_info_windows.cpp turns the
// record into a DeviceInfo.

#include <optional>
#include <string>

namespace norva::platform::win32 {

struct DeviceRecord {
    std::optional<std::wstring> computerName; // none when GetComputerNameW fails
    std::wstring displayVersion;              // empty when the registry value is absent
    std::wstring buildNumber;                 // empty when neither source has it
};

// The registry key that holds "DisplayVersion" and "CurrentBuildNumber".
inline constexpr const wchar_t *kWindowsVersionKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The NetBIOS name of this machine.
std::optional<std::wstring> readComputerName();

// A text value under HKEY_LOCAL_MACHINE\`key`; none when it is absent, not a
// text, or longer than 4096 UTF-16 units.
std::optional<std::wstring> readMachineRegistryText(const wchar_t *key, const wchar_t *name);

// The build number of the running system (RtlGetVersion, which no
// compatibility shim alters); none when it cannot be read.
std::optional<unsigned long> runningBuildNumber();

// All of the above: the build number from the running system, else the
// registry's "CurrentBuildNumber".
DeviceRecord readDeviceRecord();

} // namespace norva::platform::win32
