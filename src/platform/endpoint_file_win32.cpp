/*
 * Decides from owners and access lists whether accounts outside a short trusted set could change a
 * file or its folder. endpointFileTrustProblem() splits off the folder and puts both objects
 * through the same check, folder first; the first reason found is returned, and an empty string
 * means that both passed. An owner, list or entry that cannot be read or understood counts as a
 * problem, so doubt ends in refusal.
 */
#include "platform/endpoint_file_win32.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace norva::platform::win32 {

namespace {

// The rights that let a holder change the object or what it holds.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES
                                     | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE
                                     | GENERIC_ALL | MAXIMUM_ALLOWED;

// NT SERVICE\TrustedInstaller.
constexpr const wchar_t *kTrustedInstallerSid = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Ownership is held to a narrower set than writing: TrustedInstaller may write but is not accepted
// as owner. The owner matters because Windows normally lets it change the access list even when no
// entry grants that.
bool isTrustedOwner(PSID sid)
{
    return sid && (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
}

bool isTrustedWriter(PSID sid, PSID trustedInstaller)
{
    return isTrustedOwner(sid) || (trustedInstaller && EqualSid(sid, trustedInstaller));
}

// Frees one block that Windows allocated and LocalFree must release, here a security descriptor or
// a converted SID. Use out() for a single call per object: a second result would overwrite the
// first pointer without freeing it.
class LocalMemory {
public:
    LocalMemory() = default;
    LocalMemory(const LocalMemory &) = delete;
    LocalMemory &operator=(const LocalMemory &) = delete;
    ~LocalMemory()
    {
        if (m_memory)
            LocalFree(m_memory);
    }
    void **out() { return &m_memory; }
    void *get() const { return m_memory; }

private:
    void *m_memory = nullptr;
};

std::wstring objectProblem(const std::wstring &path, PSID trustedInstaller, const wchar_t *what)
{
    // `owner` and `dacl` will point into the block held by `descriptor`. They are valid only while
    // it lives and must not be freed on their own.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    LocalMemory descriptor;
    const DWORD status = GetNamedSecurityInfoW(
        path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
        nullptr, reinterpret_cast<PSECURITY_DESCRIPTOR *>(descriptor.out()));
    if (status != ERROR_SUCCESS)
        return std::wstring(what) + L": cannot read its security information (error " + std::to_wstring(status) + L")";
    if (!isTrustedOwner(owner))
        return std::wstring(what) + L" is not owned by SYSTEM or Administrators";
    // A missing list grants everyone full access. An empty list is the opposite: it grants
    // nothing, so the loop below finds no entry to object to.
    if (!dacl)
        return std::wstring(what) + L" has no access list: everyone may write it";

    ACL_SIZE_INFORMATION size{};
    if (!GetAclInformation(dacl, &size, sizeof size, AclSizeInformation))
        return std::wstring(what) + L": cannot read its access list";
    for (DWORD index = 0; index < size.AceCount; ++index) {
        void *entry = nullptr;
        if (!GetAce(dacl, index, &entry) || !entry)
            return std::wstring(what) + L": cannot read its access list";
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        // Such an entry is only a template for objects created inside a folder and grants nothing
        // on the folder itself.
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        // Because denials are skipped, a write grant to an outsider is refused even if a denial
        // elsewhere in the list would cancel it. The result can be too strict, but not too
        // lenient.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE
            || header->AceType == SYSTEM_AUDIT_ACE_TYPE)
            continue; // these only take rights away or record their use
        // Other kinds may be laid out differently: object entries, for example, can hold GUIDs
        // before the SID, so reading them as below would take the wrong bytes for an account.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            return std::wstring(what) + L" has an access entry of a kind not understood";
        // Both allowed kinds start with the mask and the SID.
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        // The SID is stored inside the entry and SidStart is its first part, so the field's
        // address is the SID.
        PSID sid = const_cast<DWORD *>(&allowed->SidStart);
        // One write bit is enough. An entry that gives ordinary users read and execute shares no
        // bit with kWriteRights and passes; add FILE_APPEND_DATA and it is refused.
        if ((allowed->Mask & kWriteRights) != 0 && !isTrustedWriter(sid, trustedInstaller))
            return std::wstring(what) + L" may be written by users other than SYSTEM and Administrators";
    }
    return {};
}

} // namespace

std::wstring endpointFileTrustProblem(const std::wstring &path)
{
    // Both separators are accepted, and the last one ends the folder: C:\data\port.json gives
    // C:\data. A separator at position 0 would leave an empty folder name, so it is refused.
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator == 0)
        return L"the endpoint file has no folder";
    const std::wstring folder = path.substr(0, separator);

    LocalMemory trustedInstaller;
    // Built from its fixed string form, so no account name has to be looked up.
    if (!ConvertStringSidToSidW(kTrustedInstallerSid, reinterpret_cast<PSID *>(trustedInstaller.out())))
        return L"cannot build the TrustedInstaller SID";
    // Rights on the folder can be enough to delete or replace the file, so a sound access list on
    // the file alone would not do.
    std::wstring problem = objectProblem(folder, trustedInstaller.get(), L"its folder");
    if (problem.empty())
        problem = objectProblem(path, trustedInstaller.get(), L"the file");
    return problem;
}

} // namespace norva::platform::win32
