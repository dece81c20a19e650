// No Qt header here: see file_share_win32.h.
#include "platform/file_share_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>

namespace norva::platform::win32 {

std::optional<std::wstring> explorerSelectCommandLine(const std::wstring &explorer, const std::wstring &path)
{
    if (path.empty() || explorer.empty() || path.find(L'"') != std::wstring::npos
        || explorer.find(L'"') != std::wstring::npos)
        return std::nullopt;
    // Gives, for example, "C:\Windows\explorer.exe" /select,"C:\My files\a.txt". The inner quotes
    // keep spaces and commas in the path from splitting the argument.
    return L"\"" + explorer + L"\" /select,\"" + path + L"\"";
}

std::optional<std::wstring> explorerPath()
{
    // Without a buffer the call returns the size including the terminating null, 11 for
    // C:\Windows. The second call returns the length without it, 10, so a value of `needed` or
    // more means that the folder did not fit.
    const UINT needed = GetWindowsDirectoryW(nullptr, 0);
    if (needed == 0)
        return std::nullopt;
    std::vector<wchar_t> folder(needed, L'\0');
    const UINT length = GetWindowsDirectoryW(folder.data(), needed);
    if (length == 0 || length >= needed)
        return std::nullopt;
    std::wstring path(folder.data(), length);
    // Windows ends the folder with a backslash only when it is the root of a drive.
    if (path.back() != L'\\')
        path += L'\\';
    return path + L"explorer.exe";
}

unsigned long startDetached(const std::wstring &program, const std::wstring &commandLine)
{
    // CreateProcessW may write into the command line: hand it a copy.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    // The iterators copy the characters without the terminating null that CreateProcessW relies
    // on.
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Passing the program separately makes Windows start exactly that file instead of working it
    // out from the command line. FALSE keeps our inheritable handles out of the new process.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &process)) {
        const DWORD error = GetLastError();
        // Zero means success to the callers, so a failure that left no error code is given a
        // general one.
        return error != 0 ? error : ERROR_GEN_FAILURE;
    }
    // Closing these handles does not end the process; it only gives up our references to it and
    // its first thread.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

unsigned long showInExplorer(const std::wstring &path)
{
    const std::optional<std::wstring> explorer = explorerPath();
    if (!explorer)
        return ERROR_PATH_NOT_FOUND;
    const std::optional<std::wstring> commandLine = explorerSelectCommandLine(*explorer, path);
    if (!commandLine)
        return ERROR_INVALID_NAME;
    return startDetached(*explorer, *commandLine);
}

} // namespace norva::platform::win32
