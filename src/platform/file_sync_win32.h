#pragma once
// Durable file replacement on Windows in plain C++ over the Win32 API: no Qt
// header, so that this unit also compiles with a cross compiler and runs in
// the Win32 test program (tests/platform/win32). file_sync_windows.cpp wraps
// it for QFile and QString paths.

#include <string>

namespace norva::platform::win32 {

// Asks Windows to put the data written through the C runtime descriptor `fd`
// on the disk (FlushFileBuffers). False for a descriptor that is not open.
bool flushDescriptorToDisk(int fd);

// Moves `from` over `to` (MoveFileExW with replace and write-through); both
// are native paths. 0 on success, else the Windows error code.
unsigned long moveReplacing(const std::wstring &from, const std::wstring &to);

} // namespace norva::platform::win32
