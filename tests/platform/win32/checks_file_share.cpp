// Explorer's command line and the detached start of file_share_win32.

#include "check.h"
#include "platform/file_share_win32.h"

using namespace norva::win32_checks;
namespace win32 = norva::platform::win32;

// Checks the command line that selects a file in Explorer, the path found for Explorer itself, and
// the start of a program that is not waited for. The program started is this one in its marker
// mode, and the file it writes is the sign that it ran.
NORVA_WIN32_CHECK(explorerCommandLineQuotesThePath)
{
    const std::wstring explorer = L"C:\\Windows\\explorer.exe";
    EXPECT(win32::explorerSelectCommandLine(explorer, L"C:\\Users\\a b\\norva_logs_1.txt")
           == L"\"C:\\Windows\\explorer.exe\" /select,\"C:\\Users\\a b\\norva_logs_1.txt\"");
    // A quotation mark would end the quotes: no Windows path holds one.
    EXPECT(!win32::explorerSelectCommandLine(explorer, L"C:\\x\" /root,\"C:\\").has_value());
    EXPECT(!win32::explorerSelectCommandLine(explorer, L"").has_value());
    EXPECT(win32::showInExplorer(L"C:\\x\"y") == ERROR_INVALID_NAME);

    const std::optional<std::wstring> path = win32::explorerPath();
    REQUIRE(path.has_value());
    // "\explorer.exe" has 13 characters; the size is tested first so that size() - 13 cannot wrap
    // around.
    EXPECT(path->size() > 13 && path->substr(path->size() - 13) == L"\\explorer.exe");
    EXPECT(fileExists(*path));
}

NORVA_WIN32_CHECK(detachedStartRunsTheProgram)
{
    const std::wstring marker = scratchPath(L"child started");
    EXPECT(win32::startDetached(selfPath(), selfCommandLine(L"--child-marker \"" + marker + L"\"")) == 0);
    // Until the child has written and closed the file, readFile gives an empty string and the wait
    // goes on.
    EXPECT(waitFor([&] { return readFile(marker) == "started"; }));

    const std::wstring missing = scratchPath(L"missing.exe");
    EXPECT(win32::startDetached(missing, L"\"" + missing + L"\"") == ERROR_FILE_NOT_FOUND);
}
