#pragma once
// Whether Windows has an application registered for a URL scheme, asked
// without Qt: the scheme's association ("open" verb) as the shell resolves
// it, the user's own choice included.

namespace norva::platform::win32 {

// `scheme` without the colon, e.g. L"tg". False for an empty or unknown
// scheme and for one whose registration names no command.
bool schemeHasHandler(const wchar_t *scheme);

} // namespace norva::platform::win32
