#pragma once
// Who may have written the tunnel service's endpoint file, over the Win32
// security API in plain C++: no Qt header, so that this unit also compiles
// with a cross compiler (tests/platform checks it with mingw-w64).
// endpoint_file_windows.cpp calls it before reading the file.

#include <string>

namespace norva::platform::win32 {

// Empty when the file at `path` and the folder that holds it are each owned
// by LocalSystem or the Administrators group, and their access lists allow
// no one else but LocalSystem, Administrators and TrustedInstaller any right
// to write, append, delete, change the access list or take ownership
// (inherit-only entries do not apply to the object and are skipped; a
// missing access list allows everyone and is refused). Otherwise a short
// English reason naming the rule, never a user or group name.
std::wstring endpointFileTrustProblem(const std::wstring &path);

} // namespace norva::platform::win32
