#pragma once
// Windows only, free of Qt: a downloaded installer held unchanged until it
// is started, its own file version, and the folder it is downloaded into.

#include <array>
#include <optional>
#include <string>

namespace norva::platform::win32 {

// Opens the file `path` for reading with a sharing mode that lets others only
// read: while the handle is open nobody can write, rename or delete it.
// Refuses a reparse point (a link) and anything that is not a file. The
// handle (a HANDLE), or none with `*error` set to the system's error code.
std::optional<void *> openHeldFile(const std::wstring &path, unsigned long *error);

// The file version of the version resource of `path` (VS_FIXEDFILEINFO's
// dwFileVersionMS/LS: major, minor, build, revision); none when the file has
// no version resource or cannot be read.
std::optional<std::array<unsigned, 4>> fileVersionOf(const std::wstring &path);

// Creates the folder `path`, or takes an existing one, and gives it a
// protected access list: the current user full control, SYSTEM full control
// (as the system's own folders have), Administrators read and execute (an
// installer started elevated under another account must read it); nobody
// else anything, inherited by what is created inside. Refuses a reparse
// point, a file, and a folder that another account owns. 0, or the system's
// error code (ERROR_DIRECTORY for something that is not a plain folder,
// ERROR_INVALID_OWNER for another owner).
unsigned long makeOwnerOnlyFolder(const std::wstring &path);

// Whether the access list of `path` lets anyone but the current user and
// SYSTEM write, create files or change it (also true when it cannot be read).
bool writableByOthers(const std::wstring &path);

} // namespace norva::platform::win32
