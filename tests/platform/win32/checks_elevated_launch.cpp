// The signer check and the elevated start of elevated_launch_win32.

#include "check.h"
#include "platform/elevated_launch_win32.h"

using namespace norva::win32_checks;
namespace win = norva::platform::win;

namespace {
// The publisher a build without its own NORVA_INSTALLER_PUBLISHER expects.
const std::wstring kPublisher = L"Norva Zorudir (publisher.example)";
} // namespace

NORVA_WIN32_CHECK(unsignedFileFailsSignerCheck)
{
    // This program carries no signature at all.
    EXPECT(!win::hasTrustedSigner(selfPath(), kPublisher));
    EXPECT(!win::hasTrustedSigner(selfPath(), L""));
    const std::wstring plain = scratchPath(L"unsigned-setup.exe");
    REQUIRE(writeFile(plain, "MZ not really an installer"));
    EXPECT(!win::hasTrustedSigner(plain, kPublisher));
    EXPECT(!win::hasTrustedSigner(scratchPath(L"missing-setup.exe"), kPublisher));
}

NORVA_WIN32_CHECK(launchOfMissingInstallerFails)
{
    unsigned long error = 0;
    EXPECT(win::launchElevated(scratchPath(L"missing-setup.exe"), L"/VERYSILENT", &error)
           == win::ElevatedLaunchResult::failed);
    EXPECT(error != 0);
}

NORVA_WIN32_CHECK(elevationPrompt)
{
    SKIP("Wine has no elevation prompt: starting with elevated rights and the declined prompt "
         "(cancelled) need Windows");
}
