/*
 * Checks who signed a file and starts a program with elevated rights. hasTrustedSigner() lets
 * WinVerifyTrust verify the file and keep its state, reads the signer's name from that state, and
 * then closes it. launchElevated() does not run that check itself, so a caller that depends on the
 * signature must call hasTrustedSigner() first and act on its answer.
 */
#include "platform/elevated_launch_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace norva::platform::win {

namespace {

// The subject's simple display name of the certificate that signed the file
// whose verification state is `stateData`; empty when there is none.
std::wstring signerName(HANDLE stateData)
{
    CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(stateData);
    if (!provider)
        return {};
    // Index 0 with FALSE asks for the first signer itself, not for a countersigner such as a
    // timestamp. Entry 0 of its chain is the signing certificate; the issuers follow it.
    CRYPT_PROVIDER_SGNR *signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert)
        return {};
    PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
    // Without a buffer the call returns the length it needs, including the terminating null. A
    // length of 1 therefore means an empty name.
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (length <= 1)
        return {};
    std::vector<wchar_t> name(length);
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), length);
    return std::wstring(name.data());
}

} // namespace

bool hasTrustedSigner(const std::wstring &path, const std::wstring &expectedSigner)
{
    // signerName() returns an empty string when it finds no name, so an empty expectation would
    // match a signer that could not be named.
    if (expectedSigner.empty())
        return false;
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    // Verifying with this action leaves the state open in hWVTStateData, where signerName() looks
    // for the certificate. It stays allocated until the closing call below.
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    bool trusted = false;
    if (status == ERROR_SUCCESS)
        trusted = signerName(data.hWVTStateData) == expectedSigner;

    // The state is closed after a failed verification too. This comes after the name was read,
    // because the certificate belongs to the state.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return trusted;
}

ElevatedLaunchResult launchElevated(const std::wstring &path, const std::wstring &arguments, unsigned long *errorCode)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // Makes the call finish its launch work before it returns, so it does not depend on this
    // thread living on or running a message loop.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = path.c_str();
    info.lpParameters = arguments.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) {
        if (errorCode)
            *errorCode = 0;
        return ElevatedLaunchResult::started;
    }
    // Read straight after the failed call, before another Windows call can replace it. The caller
    // gets the code for a declined prompt as well as for other failures.
    const DWORD error = GetLastError();
    if (errorCode)
        *errorCode = error;
    return error == ERROR_CANCELLED ? ElevatedLaunchResult::cancelled : ElevatedLaunchResult::failed;
}

} // namespace norva::platform::win
