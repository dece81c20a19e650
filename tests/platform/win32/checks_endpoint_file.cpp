// Who may have written the tunnel service's endpoint file
// (endpoint_file_win32).

#include "check.h"
#include "platform/endpoint_file_win32.h"

#include <aclapi.h>
#include <cstdio>
#include <sddl.h>

using namespace norva::win32_checks;
namespace win32 = norva::platform::win32;

namespace {

// Gives `path` the owner Administrators and an access list that lets only
// LocalSystem and Administrators write (everyone else may read), as the
// service's installer leaves its folder. False when the system refuses.
bool secureLikeTheService(const std::wstring &path)
{
    // O:BA owner Administrators; D:P protected list: full access for SY and BA,
    // read and execute for everyone.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FRFX;;;WD)",
                                                              SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    bool done = GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)
                && GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    if (done) {
        done = SetNamedSecurityInfoW(const_cast<wchar_t *>(path.c_str()), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION
                                         | PROTECTED_DACL_SECURITY_INFORMATION,
                                     owner, nullptr, dacl, nullptr)
               == ERROR_SUCCESS;
    }
    LocalFree(descriptor);
    return done;
}

// True when the system reports Administrators as the owner of `path`.
bool ownedByAdministrators(const std::wstring &path)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    const bool administrators = owner && IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
    LocalFree(descriptor);
    return administrators;
}

} // namespace

NORVA_WIN32_CHECK(aMissingFileIsRefused)
{
    EXPECT(!win32::endpointFileTrustProblem(scratchPath(L"no-such-folder\\endpoint.json")).empty());
}

NORVA_WIN32_CHECK(aFileThatTheUserWroteIsRefused)
{
    const std::wstring folder = scratchPath(L"user-endpoint");
    REQUIRE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring file = folder + L"\\endpoint.json";
    REQUIRE(writeFile(file, "{}"));
    // Owned by the user who wrote it, in a folder the user owns: the service
    // did not write it.
    EXPECT(!win32::endpointFileTrustProblem(file).empty());
}

NORVA_WIN32_CHECK(aFileSecuredLikeTheServicesIsTrusted)
{
    const std::wstring folder = scratchPath(L"service-endpoint");
    REQUIRE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring file = folder + L"\\endpoint.json";
    REQUIRE(writeFile(file, "{}"));
    if (!secureLikeTheService(file) || !secureLikeTheService(folder))
        SKIP("the system refused to give the test files the service's owner and access list");
    if (!ownedByAdministrators(file))
        SKIP("the system did not keep the owner given to the test file");
    if (!ownedByAdministrators(folder))
        SKIP("the system did not keep the owner given to the test folder (Wine keeps none for folders)");
    const std::wstring problem = win32::endpointFileTrustProblem(file);
    if (!problem.empty())
        std::printf("endpoint file: %s\n", narrow(problem).c_str());
    EXPECT(problem.empty());
}
