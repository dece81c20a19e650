// The scheme lookup of scheme_handler_win32 over registrations this check
// writes under the user's classes (HKCU\Software\Classes) and removes again:
// the same cases as the freedesktop.org lookup's test on Linux.

#include "check.h"
#include "platform/scheme_handler_win32.h"

using namespace norva::win32_checks;
namespace win32 = norva::platform::win32;

namespace {

const std::wstring kClasses = L"Software\\Classes\\";

bool setText(HKEY root, const std::wstring &key, const wchar_t *name, const std::wstring &value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

bool visibleInClassesRoot(const std::wstring &name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// A scheme registered for this run only, as a per-user installation does it
// (HKCU\Software\Classes); removed when the check ends. Wine's registry does
// not merge the user's classes into HKEY_CLASSES_ROOT, so where they do not
// show there the registration goes to the machine's classes instead.
struct TemporaryScheme {
    std::wstring name;
    HKEY root = HKEY_CURRENT_USER;
    std::wstring prefix = kClasses;
    explicit TemporaryScheme(const std::wstring &suffix)
        : name(L"norva-check-" + std::to_wstring(GetCurrentProcessId()) + suffix)
    {
    }
    ~TemporaryScheme() { RegDeleteTreeW(root, (prefix + name).c_str()); }
    bool registerProtocol()
    {
        if (!setText(root, prefix + name, L"URL Protocol", L""))
            return false;
        if (visibleInClassesRoot(name))
            return true;
        RegDeleteTreeW(root, (prefix + name).c_str());
        root = HKEY_CLASSES_ROOT;
        prefix.clear();
        return setText(root, name, L"URL Protocol", L"");
    }
    bool registerCommand()
    {
        return setText(root, prefix + name + L"\\shell\\open\\command", nullptr, L"\"" + selfPath() + L"\" \"%1\"");
    }
};

} // namespace

NORVA_WIN32_CHECK(schemeWithACommandHasAHandler)
{
    TemporaryScheme scheme(L"-full");
    REQUIRE(scheme.registerProtocol());
    REQUIRE(scheme.registerCommand());
    EXPECT(win32::schemeHasHandler(scheme.name.c_str()));
    // The web's scheme always has a browser (Wine's own, under Wine).
    EXPECT(win32::schemeHasHandler(L"https"));
}

NORVA_WIN32_CHECK(schemeWithoutHandlerIsRefused)
{
    // Nothing registered at all.
    TemporaryScheme none(L"-none");
    EXPECT(!win32::schemeHasHandler(none.name.c_str()));
    // A registration that names no command.
    TemporaryScheme bare(L"-bare");
    REQUIRE(bare.registerProtocol());
    EXPECT(!win32::schemeHasHandler(bare.name.c_str()));
    // Only a longer scheme of the same beginning is registered.
    TemporaryScheme longer(L"-fullx");
    REQUIRE(longer.registerProtocol());
    REQUIRE(longer.registerCommand());
    EXPECT(!win32::schemeHasHandler((L"norva-check-" + std::to_wstring(GetCurrentProcessId()) + L"-full").c_str()));
    // A registration removed again.
    {
        TemporaryScheme gone(L"-gone");
        REQUIRE(gone.registerProtocol());
        REQUIRE(gone.registerCommand());
    }
    EXPECT(!win32::schemeHasHandler((L"norva-check-" + std::to_wstring(GetCurrentProcessId()) + L"-gone").c_str()));
    EXPECT(!win32::schemeHasHandler(L""));
    EXPECT(!win32::schemeHasHandler(nullptr));
}
