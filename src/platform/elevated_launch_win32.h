#pragma once
// Windows only, free of Qt: the Authenticode check of a downloaded installer
// and its start through the elevation prompt.

#include <string>

namespace norva::platform::win {

enum class ElevatedLaunchResult { started, cancelled, failed };

// Whether `path` carries a valid Authenticode signature (chain trusted by the
// system, not revoked where that can be checked) whose signing certificate's
// subject name equals `expectedSigner` exactly.
bool hasTrustedSigner(const std::wstring &path, const std::wstring &expectedSigner);

// Starts `path` with `arguments` through the "runas" verb. `cancelled` when
// the user declined the elevation prompt.
ElevatedLaunchResult launchElevated(const std::wstring &path, const std::wstring &arguments, unsigned long *errorCode);

} // namespace norva::platform::win
