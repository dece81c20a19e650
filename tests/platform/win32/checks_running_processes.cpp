// The process list, version resources and icons of running_processes_win32:
// this program is listed with its own description and icon, a second copy
// is listed twice, and files without either give none.

#include "check.h"
#include "platform/running_processes_win32.h"

#include <algorithm>

using namespace norva::win32_checks;
namespace win32 = norva::platform::win32;

namespace {

// The description the program's version resource carries (win32_checks.rc).
const std::wstring kOwnDescription = L"Norva Zorudir Win32 checks";

// Compares only the eight signature bytes. The size has to be above 24 because pngSize reads bytes
// 16 to 23 without a check of its own, so this must hold before pngSize is called.
bool isPng(const std::vector<unsigned char> &bytes)
{
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() > 24 && std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

// Width and height from the PNG's header chunk.
std::pair<unsigned long, unsigned long> pngSize(const std::vector<unsigned char> &bytes)
{
    // PNG stores the highest byte first: 00 00 00 10 gives 16. The signature takes 8 bytes and the
    // chunk's length and type 4 each, which puts the width at 16 and the height at 20.
    auto number = [&](size_t at) {
        return (unsigned long)bytes[at] << 24 | (unsigned long)bytes[at + 1] << 16 | (unsigned long)bytes[at + 2] << 8
               | bytes[at + 3];
    };
    return {number(16), number(20)};
}

// Counts by path, so this process is included and a second copy brings the count to two.
size_t countSelf(const std::vector<win32::ProcessRecord> &records)
{
    const std::wstring self = selfPath();
    return size_t(std::count_if(records.begin(), records.end(),
                                [&](const win32::ProcessRecord &record) { return samePath(record.exePath, self); }));
}

} // namespace

NORVA_WIN32_CHECK(processListHoldsThisProgram)
{
    const std::vector<win32::ProcessRecord> records = win32::listRunningProcesses();
    REQUIRE(!records.empty());
    EXPECT(records.size() <= win32::kProcessIdCapacity);
    const std::wstring self = selfPath();
    const auto own = std::find_if(records.begin(), records.end(),
                                  [&](const win32::ProcessRecord &record) { return samePath(record.exePath, self); });
    REQUIRE(own != records.end());
    EXPECT(own->description == kOwnDescription);
    REQUIRE(own->iconPng.has_value());
    EXPECT(isPng(*own->iconPng));
    for (const win32::ProcessRecord &record : records)
        EXPECT(!record.exePath.empty());
}

NORVA_WIN32_CHECK(sameProgramRunningTwiceIsListedTwice)
{
    // The process id keeps two test runs at the same time from sharing one event.
    const std::wstring eventName = L"norva-win32-checks-hold-" + std::to_wstring(GetCurrentProcessId());
    // Created before the child starts, because the child opens it by name and ends at once if it
    // is not there. Manual reset keeps it set even if the child comes to its wait only after
    // SetEvent.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    REQUIRE(release != nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child = {};
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring line = selfCommandLine(L"--child-hold " + eventName);
    const bool started = CreateProcessW(selfPath().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &child);
    if (started) {
        // CreateProcessW can return before the child shows up in the list with its path, so the
        // list is read again until both copies are there.
        EXPECT(waitFor([] { return countSelf(win32::listRunningProcesses()) >= 2; }));
        SetEvent(release);
        // Waiting for the child's end keeps it from outliving this check and being counted in a
        // later one.
        EXPECT(WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    CloseHandle(release);
    // Tested after the event handle is closed, so a failed start leaves nothing open.
    EXPECT(started);
}

NORVA_WIN32_CHECK(imagePathOfThisProcess)
{
    const std::optional<std::wstring> path = win32::queryProcessImagePath(GetCurrentProcess());
    REQUIRE(path.has_value());
    EXPECT(samePath(*path, selfPath()));
    EXPECT(!win32::queryProcessImagePath(nullptr).has_value());
}

NORVA_WIN32_CHECK(fileDescriptionFromVersionResource)
{
    EXPECT(win32::readFileDescription(selfPath()) == kOwnDescription);
    const std::wstring plain = scratchPath(L"plain.exe");
    REQUIRE(writeFile(plain, "MZ not really a program"));
    EXPECT(!win32::readFileDescription(plain).has_value());
    EXPECT(!win32::readFileDescription(scratchPath(L"missing.exe")).has_value());
}

NORVA_WIN32_CHECK(iconOfAnExecutableAsPng)
{
    // The program carries the tray icon in several sizes: the small one is taken.
    const std::optional<std::vector<unsigned char>> icon = win32::extractIconPng(selfPath());
    REQUIRE(icon.has_value());
    REQUIRE(isPng(*icon));
    const auto [width, height] = pngSize(*icon);
    // The expected size comes from the system, since the small icon grows with the display
    // scaling.
    EXPECT(width == (unsigned long)GetSystemMetrics(SM_CXSMICON));
    EXPECT(height == (unsigned long)GetSystemMetrics(SM_CYSMICON));

    const std::wstring plain = scratchPath(L"no-icon.exe");
    REQUIRE(writeFile(plain, "MZ not really a program"));
    EXPECT(!win32::extractIconPng(plain).has_value());
    EXPECT(!win32::extractIconPng(scratchPath(L"missing.exe")).has_value());
}
