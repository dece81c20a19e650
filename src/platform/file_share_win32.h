#pragma once
// Showing a file in Explorer, in plain C++ over the Win32 API: no Qt header,
// so that this unit also compiles with a cross compiler and runs in the
// Win32 test program (tests/platform/win32). file_share_windows.cpp wraps it.

#include <optional>
#include <string>

namespace norva::platform::win32 {

// The command line that opens Explorer at the file `path` (a full native
// path) with the file selected: the quoted program, then /select, and the
// quoted path. None when the path is empty or holds a quotation mark (no
// Windows file name does), which would let it end its quotes.
std::optional<std::wstring> explorerSelectCommandLine(const std::wstring &explorer, const std::wstring &path);

// Explorer in the Windows folder (never one found on the search path);
// none when the folder cannot be read.
std::optional<std::wstring> explorerPath();

// Starts `program` with `commandLine` (whose first item names the program)
// without waiting for it and without a console of ours. 0 on success, else
// the Windows error code.
unsigned long startDetached(const std::wstring &program, const std::wstring &commandLine);

// Opens Explorer with `path` selected. 0 on success, else the Windows error
// code (ERROR_INVALID_NAME for a path no command line can carry).
unsigned long showInExplorer(const std::wstring &path);

} // namespace norva::platform::win32
