// No Qt header here: see device_info_win32.h.
#include "platform/device_info_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>

namespace norva::platform::win32 {

namespace {

// The longest registry text read, in UTF-16 units (the values read here are
// a few characters long).
constexpr DWORD kMaxRegistryText = 4096;

// RtlGetVersion's signature; the structure is the one GetVersionExW fills.
using RtlGetVersionFunction = LONG(WINAPI *)(OSVERSIONINFOW *);

} // namespace

std::optional<std::wstring> readComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size) || size > MAX_COMPUTERNAME_LENGTH)
        return std::nullopt;
    return std::wstring(name, size);
}

std::optional<std::wstring> readMachineRegistryText(const wchar_t *key, const wchar_t *name)
{
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS
        || bytes > (kMaxRegistryText + 1) * sizeof(wchar_t))
        return std::nullopt;
    // One unit more than asked for: RegGetValueW terminates the text.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = DWORD(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    size_t length = 0;
    while (length < text.size() && text[length] != L'\0')
        ++length;
    return std::wstring(text.data(), length);
}

std::optional<unsigned long> runningBuildNumber()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return std::nullopt;
    // The usual detour through void(*)() keeps GCC's cast-function-type quiet.
    const auto function = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!function)
        return std::nullopt;
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (function(&version) != 0)
        return std::nullopt;
    return version.dwBuildNumber;
}

DeviceRecord readDeviceRecord()
{
    DeviceRecord record;
    record.computerName = readComputerName();
    record.displayVersion = readMachineRegistryText(kWindowsVersionKey, L"DisplayVersion").value_or(std::wstring());
    if (const std::optional<unsigned long> build = runningBuildNumber())
        record.buildNumber = std::to_wstring(*build);
    else
        record.buildNumber = readMachineRegistryText(kWindowsVersionKey, L"CurrentBuildNumber")
                                 .value_or(std::wstring());
    return record;
}

} // namespace norva::platform::win32
