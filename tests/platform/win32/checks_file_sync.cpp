// Flushing a file to the disk and replacing one file by another
// (file_sync_win32).

#include "check.h"
#include "platform/file_sync_win32.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

using namespace norva::win32_checks;
namespace win32 = norva::platform::win32;

// Walks through a safe save: write the new text beside the target, flush it through its
// descriptor, close it, then move it over the target. The second check moves a source that does
// not exist and wants the target left as it was.
NORVA_WIN32_CHECK(writtenFileIsSyncedAndReplacesTheOld)
{
    const std::wstring target = scratchPath(L"settings.json");
    const std::wstring temporary = scratchPath(L"settings.json.tmp");
    REQUIRE(writeFile(target, "old"));

    const int fd = _wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    REQUIRE(fd >= 0);
    EXPECT(_write(fd, "new", 3) == 3);
    EXPECT(win32::flushDescriptorToDisk(fd));
    // Closed before the move, because a file opened with _wopen does not share deletion and
    // Windows would refuse to rename it.
    _close(fd);
    EXPECT(!win32::flushDescriptorToDisk(fd));
    EXPECT(!win32::flushDescriptorToDisk(-1));

    EXPECT(win32::moveReplacing(temporary, target) == 0);
    EXPECT(readFile(target) == "new");
    EXPECT(!fileExists(temporary));
}

NORVA_WIN32_CHECK(replacingFromAMissingFileGivesTheError)
{
    const std::wstring target = scratchPath(L"kept.json");
    REQUIRE(writeFile(target, "kept"));
    EXPECT(win32::moveReplacing(scratchPath(L"missing.tmp"), target) == ERROR_FILE_NOT_FOUND);
    EXPECT(readFile(target) == "kept");
}
