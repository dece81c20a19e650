// The held installer, its file version and its folder (installer_file_win32).

#include "check.h"
#include "platform/installer_file_win32.h"

using namespace norva::win32_checks;
namespace win32 = norva::platform::win32;

// Checks the handle that keeps an installer unchanged, the version read from a program file, and
// the folder prepared for installers. openHeldFile gives a Win32 handle as a void pointer, which
// the caller must close with CloseHandle; while it is open, others may read the file but not
// write, rename or delete it. The checks use small files in the scratch folder and, for the
// version, this program and a copy of it.
NORVA_WIN32_CHECK(heldFileCannotBeWrittenRenamedOrDeleted)
{
    const std::wstring path = scratchPath(L"NorvaZorudir-Setup-1-0.exe");
    REQUIRE(writeFile(path, "MZ held installer"));
    unsigned long error = 0;
    const std::optional<void *> held = win32::openHeldFile(path, &error);
    REQUIRE(held.has_value());

    // This open shares everything itself, so it is the sharing mode of the held handle that must
    // make it fail.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT(writer == INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    EXPECT(!MoveFileW(path.c_str(), scratchPath(L"renamed.exe").c_str()));
    EXPECT(!DeleteFileW(path.c_str()));
    // Others may still read it, as the started installer does.
    EXPECT(readFile(path) == "MZ held installer");
    char buffer[32] = {};
    DWORD read = 0;
    EXPECT(ReadFile(static_cast<HANDLE>(*held), buffer, sizeof buffer, &read, nullptr));
    EXPECT(std::string(buffer, read) == "MZ held installer");

    CloseHandle(static_cast<HANDLE>(*held));
    // The deletion refused above works once the handle is closed, so it was the handle and not the
    // file's rights that stood in the way.
    EXPECT(DeleteFileW(path.c_str()));
}

NORVA_WIN32_CHECK(onlyAFileIsHeld)
{
    unsigned long error = 0;
    EXPECT(!win32::openHeldFile(scratchPath(L"missing.exe"), &error).has_value());
    EXPECT(error == ERROR_FILE_NOT_FOUND);
    const std::wstring folder = scratchPath(L"a folder.exe");
    REQUIRE(CreateDirectoryW(folder.c_str(), nullptr));
    // Cleared because the missing file left its code here; otherwise the test below would pass
    // even if openHeldFile set nothing.
    error = 0;
    EXPECT(!win32::openHeldFile(folder, &error).has_value());
    EXPECT(error != 0);
}

NORVA_WIN32_CHECK(fileVersionFromTheVersionResource)
{
    // This program's resource file says 1,0,0,0.
    const std::optional<std::array<unsigned, 4>> own = win32::fileVersionOf(selfPath());
    REQUIRE(own.has_value());
    EXPECT((*own == std::array<unsigned, 4>{1, 0, 0, 0}));
    const std::wstring plain = scratchPath(L"plain-setup.exe");
    REQUIRE(writeFile(plain, "MZ without resources"));
    EXPECT(!win32::fileVersionOf(plain).has_value());
    EXPECT(!win32::fileVersionOf(scratchPath(L"missing-setup.exe")).has_value());

    // Read while the file is held, as the installer does before the launch.
    const std::wstring copy = scratchPath(L"NorvaZorudir-Setup-2-0.exe");
    // The copy brings the version resource along, so 1,0,0,0 is expected although the file name
    // says 2-0.
    REQUIRE(CopyFileW(selfPath().c_str(), copy.c_str(), TRUE));
    unsigned long error = 0;
    const std::optional<void *> held = win32::openHeldFile(copy, &error);
    REQUIRE(held.has_value());
    const std::optional<std::array<unsigned, 4>> whileHeld = win32::fileVersionOf(copy);
    CloseHandle(static_cast<HANDLE>(*held));
    REQUIRE(whileHeld.has_value());
    EXPECT((*whileHeld == std::array<unsigned, 4>{1, 0, 0, 0}));
}

NORVA_WIN32_CHECK(installerFolderIsTheUsersOwn)
{
    // A new folder, and one that was there with the inherited rights.
    const std::wstring fresh = scratchPath(L"NorvaZorudir-Updates");
    EXPECT(win32::makeOwnerOnlyFolder(fresh) == 0);
    const std::wstring existing = scratchPath(L"NorvaZorudir-Updates-existing");
    REQUIRE(CreateDirectoryW(existing.c_str(), nullptr));
    EXPECT(win32::makeOwnerOnlyFolder(existing) == 0);
    // Made again: nothing changes.
    EXPECT(win32::makeOwnerOnlyFolder(fresh) == 0);
    const std::wstring file = scratchPath(L"NorvaZorudir-Updates-file");
    REQUIRE(writeFile(file, "x"));
    EXPECT(win32::makeOwnerOnlyFolder(file) == ERROR_DIRECTORY);

    if (win32::writableByOthers(fresh))
        SKIP("the file system here keeps no access lists (Wine stores them only where it can set extended "
             "attributes); Windows checks that nobody but the user and SYSTEM may write the folder");
    // This folder began with inherited rights, so making it owner-only must also have changed the
    // access list of a folder that was already there.
    EXPECT(!win32::writableByOthers(existing));
}
