/*
 * Meets the launcher interface where no installer can be run: the version query answers none, and
 * a launch logs the installer's path, then throws with the code `failed`, so callers need no
 * separate path for this system.
 */
#include "platform/update_launcher.h"

#include "platform/installer_file.h"
#include "platform/platform_logging.h"

namespace norva::platform {

namespace {

class UnsupportedUpdateLauncher : public UpdateLauncher {
public:
    std::optional<QString> installerVersion(HeldInstaller &) override { return std::nullopt; }
    void launchElevated(HeldInstaller &installer, const QString &) override
    {
        qCWarning(lcPlatform) << "In-app installation is available on Windows only; not starting" << installer.path();
        throw LaunchError(LaunchErrorCode::failed, "in-app installation is not supported on this system");
    }
};

} // namespace

std::shared_ptr<UpdateLauncher> systemUpdateLauncher()
{
    return std::make_shared<UnsupportedUpdateLauncher>();
}

} // namespace norva::platform
