// The device facts of device_info_win32.

#include "check.h"
#include "platform/device_info_win32.h"

#include <algorithm>
#include <cwctype>

using namespace norva::win32_checks;
namespace win32 = norva::platform::win32;

namespace {
// An empty text does not count as digits. The checks rely on that: a missing registry value is
// turned into an empty text and then fails here.
bool allDigits(const std::wstring &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}
} // namespace

// Compares the record with the same facts read one at a time, so it holds on any machine without
// fixed values. REQUIRE guards each optional before it is dereferenced.
NORVA_WIN32_CHECK(deviceRecordOfThisMachine)
{
    const win32::DeviceRecord record = win32::readDeviceRecord();
    REQUIRE(record.computerName.has_value());
    EXPECT(!record.computerName->empty());
    EXPECT(record.computerName == win32::readComputerName());
    EXPECT(allDigits(record.buildNumber));
    const std::optional<unsigned long> build = win32::runningBuildNumber();
    REQUIRE(build.has_value());
    EXPECT(record.buildNumber == std::to_wstring(*build));
    // The display version may be absent (older systems): then it is empty.
    EXPECT(record.displayVersion
           == win32::readMachineRegistryText(win32::kWindowsVersionKey, L"DisplayVersion").value_or(L""));
}

// Covers absence at two levels, a missing value in an existing key and a missing key. Both must
// give no value rather than an empty text.
NORVA_WIN32_CHECK(registryTextsReadOrAbsent)
{
    EXPECT(allDigits(win32::readMachineRegistryText(win32::kWindowsVersionKey, L"CurrentBuildNumber").value_or(L"")));
    EXPECT(!win32::readMachineRegistryText(win32::kWindowsVersionKey, L"NoSuchValueHere").has_value());
    EXPECT(!win32::readMachineRegistryText(L"SOFTWARE\\NoSuchKeyHere", L"DisplayVersion").has_value());
    // A number value is no text.
    EXPECT(!win32::readMachineRegistryText(win32::kWindowsVersionKey, L"CurrentMajorVersionNumber").has_value());
}
