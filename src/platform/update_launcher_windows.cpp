#include "platform/update_launcher.h"

#include "norva/build_config.h"
#include "platform/elevated_launch_win32.h"
#include "platform/platform_logging.h"

namespace norva::platform {

namespace {

class WindowsUpdateLauncher : public UpdateLauncher {
public:
    void launchElevated(const QString &path, const QString &arguments) override
    {
        const std::wstring file = path.toStdWString();
        const std::wstring publisher = QString::fromUtf8(build::kInstallerPublisher).toStdWString();
        if (!win::hasTrustedSigner(file, publisher)) {
            qCWarning(lcPlatform) << "The installer is not signed by" << build::kInstallerPublisher << "; not starting it";
            throw LaunchError(LaunchErrorCode::untrusted, "installer signature not trusted");
        }
        unsigned long error = 0;
        switch (win::launchElevated(file, arguments.toStdWString(), &error)) {
        case win::ElevatedLaunchResult::started:
            return;
        case win::ElevatedLaunchResult::cancelled:
            throw LaunchError(LaunchErrorCode::cancelled, "elevation declined");
        case win::ElevatedLaunchResult::failed:
            break;
        }
        qCWarning(lcPlatform) << "The installer could not be started, error" << error;
        throw LaunchError(LaunchErrorCode::failed, "installer launch failed");
    }
};

} // namespace

std::shared_ptr<UpdateLauncher> systemUpdateLauncher()
{
    return std::make_shared<WindowsUpdateLauncher>();
}

} // namespace norva::platform
