#pragma once
// The Windows process list in plain C++ over the Win32 API: no Qt header, so
// that this unit also compiles with a cross compiler (tests/platform checks it
// with mingw-w64). running_processes_windows.cpp turns its records into Qt
// types.
//
// Every Windows failure leaves out only the item concerned: a process that
// cannot be opened or whose path cannot be read is skipped, a missing version
// resource gives no description, an icon that cannot be extracted or encoded
// gives no icon, and a failed GDI+ start gives no icons at all. Handles,
// icons, streams and GDI+ are released on every path, also when an exception
// (out of memory) leaves the walk.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace norva::platform::win32 {

struct ProcessRecord {
    std::wstring exePath;
    std::optional<std::wstring> description;
    std::optional<std::vector<unsigned char>> iconPng;
};

// Room for this many process ids (4096 bytes of 32-bit ids).
inline constexpr DWORD kProcessIdCapacity = 1024;
// Access asked of OpenProcess: limited information query and memory read.
inline constexpr DWORD kProcessAccess = 0x1000 | 0x0010;
// UTF-16 units of the image-path buffer.
inline constexpr DWORD kImagePathCapacity = 260;

// The running processes in the order Windows enumerates them, at most
// kProcessIdCapacity of them; empty when the enumeration fails.
std::vector<ProcessRecord> listRunningProcesses();

// The Win32 path of the process's executable; none when it cannot be read
// (a path of 260 units or more cannot).
std::optional<std::wstring> queryProcessImagePath(HANDLE process);

// "FileDescription" of the first translation of the file's version resource.
std::optional<std::wstring> readFileDescription(const std::wstring &path);

// The file's first icon (the small one when there is one) as PNG bytes.
// GDI+ must be running.
std::optional<std::vector<unsigned char>> extractIconPng(const std::wstring &path);

// The icon as PNG bytes through GDI+'s PNG encoder. GDI+ must be running.
std::optional<std::vector<unsigned char>> hiconToPng(HICON icon);

// Calls the object's Release; nothing for a null pointer.
void releaseComObject(IUnknown *object);

} // namespace norva::platform::win32
