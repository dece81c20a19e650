/*
 * Holds a file open so that others can only read it, reads a file's version resource, and creates
 * or checks folders through their access lists. The folder functions compare SIDs, which the
 * helpers return as byte vectors, with an empty vector standing for failure. makeOwnerOnlyFolder()
 * writes an access list and writableByOthers() judges one, each starting from the current user and
 * SYSTEM. Results are Win32 error codes, empty optionals or, where a list cannot be read, the
 * pessimistic answer.
 */
#include "platform/installer_file_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace norva::platform::win32 {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const
    {
        // INVALID_HANDLE_VALUE is not null, so unique_ptr would pass it to this deleter.
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void *memory) const { LocalFree(memory); }
};

// The SID of the user this process runs as, copied out of its token.
std::vector<unsigned char> currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    UniqueHandle owned(token);
    DWORD size = 0;
    // This call is expected to fail; it is made only to learn the buffer size the token data
    // needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    // The SID lies inside buffer, which goes away on return, so its bytes are copied into a vector
    // of their own.
    const PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
    std::vector<unsigned char> copy(GetLengthSid(sid));
    if (!CopySid(DWORD(copy.size()), copy.data(), sid))
        return {};
    return copy;
}

std::vector<unsigned char> wellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = DWORD(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return {};
    // The call has put the real length into size, so the vector shrinks from the maximum to the
    // SID itself.
    sid.resize(size);
    return sid;
}

// Rights that change a file or folder directly, and those that lead there: WRITE_DAC and
// WRITE_OWNER let the holder grant itself the rest, and DELETE with FILE_DELETE_CHILD allows
// replacement by another file.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES
                               | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

} // namespace

std::optional<void *> openHeldFile(const std::wstring &path, unsigned long *error)
{
    // FILE_SHARE_READ alone also makes this open fail while somebody already has the file open for
    // writing. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so that
    // the attribute check below can see and refuse it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0
        || GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        // One fixed code stands for each of the refusals above, because a file of the wrong kind
        // leaves no system error of its own.
        if (error)
            *error = ERROR_INVALID_NAME;
        return std::nullopt;
    }
    if (error)
        *error = 0;
    // The caller now owns the handle; the protection lasts until the caller closes it.
    return file;
}

std::optional<std::array<unsigned, 4>> fileVersionOf(const std::wstring &path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return std::nullopt;
    // fixed will point into data, so it must not be used after data is gone.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) || !fixed
        || length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE)
        return std::nullopt;
    // Each DWORD packs two 16-bit parts: MS 0x00010002 and LS 0x00030004 give {1, 2, 3, 4}.
    return std::array<unsigned, 4>{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                   HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
}

unsigned long makeOwnerOnlyFolder(const std::wstring &path)
{
    std::vector<unsigned char> user = currentUserSid();
    std::vector<unsigned char> system = wellKnownSid(WinLocalSystemSid);
    std::vector<unsigned char> admins = wellKnownSid(WinBuiltinAdministratorsSid);
    if (user.empty() || system.empty() || admins.empty())
        return ERROR_INVALID_SID;

    EXPLICIT_ACCESSW entries[3] = {};
    // The entry keeps only a pointer to the SID bytes, so the three vectors must stay alive and
    // unchanged until SetEntriesInAclW has built the list.
    const auto grant = [](EXPLICIT_ACCESSW &entry, std::vector<unsigned char> &sid, DWORD rights) {
        entry.grfAccessPermissions = rights;
        entry.grfAccessMode = SET_ACCESS;
        entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
        // With TRUSTEE_IS_SID this field carries a SID pointer, not a name, hence the cast.
        entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
    };
    grant(entries[0], user, GENERIC_ALL);
    grant(entries[1], system, GENERIC_ALL);
    grant(entries[2], admins, GENERIC_READ | GENERIC_EXECUTE);
    PACL acl = nullptr;
    if (const DWORD status = SetEntriesInAclW(3, entries, nullptr, &acl); status != ERROR_SUCCESS)
        return status;
    // The system allocated the list with LocalAlloc. It is used again for an existing folder at
    // the end, so it is freed only when the function returns.
    const std::unique_ptr<void, LocalFreer> ownedAcl(acl);

    SECURITY_DESCRIPTOR descriptor;
    // SE_DACL_PROTECTED keeps entries of the parent folder from being inherited into this list.
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)
        || !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)
        || !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return GetLastError();
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
    // Passing the descriptor here gives the folder its list from the moment it exists, with no
    // interval under inherited rights.
    if (CreateDirectoryW(path.c_str(), &attributes))
        return ERROR_SUCCESS;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return GetLastError();

    // It was there: a plain folder of this user's gets the same list.
    const DWORD attributesOnDisk = GetFileAttributesW(path.c_str());
    if (attributesOnDisk == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    if ((attributesOnDisk & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributesOnDisk & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return ERROR_DIRECTORY;
    // owner will point into the existing descriptor and is valid only as long as that is.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR existing = nullptr;
    if (const DWORD status = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                                   nullptr, nullptr, nullptr, &existing);
        status != ERROR_SUCCESS)
        return status;
    const std::unique_ptr<void, LocalFreer> ownedExisting(existing);
    // The owner is checked before the list is replaced, because an owner can always change the
    // access list again.
    if (!owner || !EqualSid(owner, user.data()))
        return ERROR_INVALID_OWNER;
    // The returned status is already a Win32 code, with 0 for success, so it is passed on
    // unchanged.
    return SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                                 nullptr);
}

bool writableByOthers(const std::wstring &path)
{
    std::vector<unsigned char> user = currentUserSid();
    std::vector<unsigned char> system = wellKnownSid(WinLocalSystemSid);
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // acl points into descriptor, which is what has to be freed; failure to read the list counts
    // as writable.
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                              &descriptor)
        != ERROR_SUCCESS)
        return true;
    const std::unique_ptr<void, LocalFreer> owned(descriptor);
    if (!acl || user.empty() || system.empty())
        return true; // no list at all: everyone may do anything
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void *entry = nullptr;
        if (!GetAce(acl, i, &entry))
            return true;
        const auto *header = static_cast<ACE_HEADER *>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
        // The SID is embedded in the entry and starts at SidStart, so its address serves as the
        // SID pointer.
        const PSID sid = const_cast<DWORD *>(&allowed->SidStart);
        if (EqualSid(sid, user.data()) || EqualSid(sid, system.data()))
            continue;
        // One write bit is enough. The Administrators entry made by makeOwnerOnlyFolder() passes,
        // as read and execute share no bit with kWriteRights.
        if ((allowed->Mask & kWriteRights) != 0)
            return true;
    }
    return false;
}

} // namespace norva::platform::win32
