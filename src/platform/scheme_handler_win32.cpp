#include "platform/scheme_handler_win32.h"

#include <windows.h>

#include <shlwapi.h>

namespace norva::platform::win32 {

bool schemeHasHandler(const wchar_t *scheme)
{
    if (!scheme || !*scheme)
        return false;
    // The scheme as a protocol: HKCR\<scheme> with "URL Protocol", or the
    // user's choice under UrlAssociations. Without a buffer the call gives
    // only the command's length (its terminating zero included).
    DWORD length = 0;
    const HRESULT result = AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_COMMAND, scheme, L"open", nullptr, &length);
    return (result == S_OK || result == S_FALSE) && length > 1;
}

} // namespace norva::platform::win32
