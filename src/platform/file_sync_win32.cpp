// No Qt header here: see file_sync_win32.h.
#include "platform/file_sync_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <io.h>

namespace norva::platform::win32 {

bool flushDescriptorToDisk(int fd)
{
    // A negative descriptor never reaches the runtime, whose invalid-parameter
    // handler may end the process.
    if (fd < 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && FlushFileBuffers(handle);
}

unsigned long moveReplacing(const std::wstring &from, const std::wstring &to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const DWORD error = GetLastError();
    // A failure without an error code still reads as a failure.
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

} // namespace norva::platform::win32
