// The Win32 test program: runs every registered check (or those named on the
// command line) and prints one line per check, then a summary. Exit code 0
// when none failed and at least one ran.
//
// Two modes serve the checks that start a second copy of the program:
//   --child-marker <path>  creates the file <path> and ends;
//   --child-hold <event>   waits (at most a minute) until the named event is set.

#include "check.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

namespace norva::win32_checks {

namespace {

// Runs the registered checks one after another and turns each into a PASS, SKIP or FAIL line, with
// helpers for files, paths and text that the checks share. wmain handles the two child modes
// first, and they return before a scratch folder is made. Otherwise it sets scratchFolder, on
// which scratchPath depends, before the first check and removes the folder after the last. A check
// reports through its Outcome or leaves early by throwing SkipCheck or StopCheck.
std::wstring &scratchFolder()
{
    static std::wstring folder;
    return folder;
}

std::wstring widen(const char *text)
{
    // With -1 the length includes the terminating zero: "abc" gives 4, and the resize below cuts
    // the result back to 3.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring result(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), length);
    result.resize(size_t(length - 1));
    return result;
}

void removeFolder(const std::wstring &folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Without this the recursion would enter the folder itself again and its parent, and
            // delete files there.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeFolder(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    // Takes only an empty folder, so it comes after the content is gone and the search is closed.
    RemoveDirectoryW(folder.c_str());
}

} // namespace

std::vector<CheckEntry> &registry()
{
    // Built on first use, so entries can be added while other source files initialise their
    // statics, whatever the order.
    static std::vector<CheckEntry> entries;
    return entries;
}

void fail(Outcome &outcome, const char *file, int line, const std::string &what)
{
    // Keeps what follows the last slash: a/b/checks.cpp at 54 becomes "checks.cpp:54: ". A path
    // without a slash stays whole.
    const char *base = std::strrchr(file, '/');
    outcome.failures.push_back(std::string(base ? base + 1 : file) + ":" + std::to_string(line) + ": " + what);
}

std::string narrow(const std::wstring &text)
{
    // WideCharToMultiByte treats a length of 0 as an error. With the real size passed below, no
    // terminating zero is counted.
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size_t(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length, nullptr, nullptr);
    return result;
}

std::wstring selfPath()
{
    // Room for the longest path Windows allows, so one call is enough.
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    return std::wstring(buffer.data(), length);
}

std::wstring scratchPath(const std::wstring &name)
{
    return scratchFolder() + L"\\" + name;
}

bool writeFile(const std::wstring &path, const std::string &bytes)
{
    // Share mode 0 keeps other openers out until the file is closed, so a waiting readFile does
    // not see half the text.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool done = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return done;
}

std::string readFile(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A missing or locked file gives the same empty string as an empty one; fileExists tells them
    // apart.
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

bool fileExists(const std::wstring &path)
{
    // True for folders as well.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool samePath(const std::wstring &a, const std::wstring &b)
{
    // TRUE ignores case. Only the text is compared, so a short name and a long name of one file
    // count as different.
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it runs at least once even with a limit of 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::wstring selfCommandLine(const std::wstring &arguments)
{
    return L"\"" + selfPath() + L"\" " + arguments;
}

} // namespace norva::win32_checks

using namespace norva::win32_checks;

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && std::wstring(argv[1]) == L"--child-marker")
        return writeFile(argv[2], "started") ? 0 : 1;
    if (argc == 3 && std::wstring(argv[1]) == L"--child-hold") {
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
        if (!event)
            return 1;
        // The result is not looked at: the child ends with 0 whether the event was set or the
        // minute ran out.
        WaitForSingleObject(event, 60000);
        CloseHandle(event);
        return 0;
    }

    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD tempLength = GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW ends its path with a backslash, so the name follows directly.
    scratchFolder() = std::wstring(temp, tempLength) + L"norva-win32-checks-" + std::to_wstring(GetCurrentProcessId());
    // Also fails when the folder is already there, so no run starts among the files of an earlier
    // one.
    if (!CreateDirectoryW(scratchFolder().c_str(), nullptr)) {
        std::printf("cannot create the scratch folder %s\n", narrow(scratchFolder()).c_str());
        return 1;
    }

    int passed = 0;
    int skipped = 0;
    int failed = 0;
    for (const CheckEntry &entry : registry()) {
        if (argc > 1) {
            bool named = false;
            for (int i = 1; i < argc; ++i)
                named = named || widen(entry.name) == argv[i];
            if (!named)
                continue;
        }
        Outcome outcome;
        std::string skipReason;
        try {
            entry.run(outcome);
        } catch (const SkipCheck &skip) {
            skipReason = skip.reason;
        } catch (const StopCheck &) {
        } catch (const std::exception &error) {
            outcome.failures.push_back(std::string("exception: ") + error.what());
        } catch (...) {
            outcome.failures.push_back("unknown exception");
        }
        // Failures come before a skip: a check that recorded one and then skipped counts as
        // failed. StopCheck adds no text of its own, so it counts as failed only through what was
        // recorded before the throw.
        if (!outcome.failures.empty()) {
            ++failed;
            std::printf("FAIL %s\n", entry.name);
            for (const std::string &failure : outcome.failures)
                std::printf("     %s\n", failure.c_str());
        } else if (!skipReason.empty()) {
            ++skipped;
            std::printf("SKIP %s: %s\n", entry.name, skipReason.c_str());
        } else {
            ++passed;
            std::printf("PASS %s\n", entry.name);
        }
        // Flushed each time, so the lines so far are not lost if the next check crashes.
        std::fflush(stdout);
    }
    removeFolder(scratchFolder());
    std::printf("%d passed, %d skipped, %d failed\n", passed, skipped, failed);
    // When every check was skipped, or no name matched, passed is 0 and the exit code is 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}
