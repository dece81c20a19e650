/*
 * Runs an update installer on Windows. The version query reads the file's version resource, while
 * a launch goes through a signer check and then the elevated start, turning each outcome other
 * than a start into a LaunchError with its own code.
 */
#include "platform/update_launcher.h"

#include "norva/build_config.h"
#include "platform/elevated_launch_win32.h"
#include "platform/installer_file.h"
#include "platform/installer_file_win32.h"
#include "platform/platform_logging.h"

namespace norva::platform {

namespace {

class WindowsUpdateLauncher : public UpdateLauncher {
public:
    std::optional<QString> installerVersion(HeldInstaller &installer) override
    {
        const std::optional<std::array<unsigned, 4>> version = win32::fileVersionOf(
            installer.launchPath().toStdWString());
        if (!version)
            return std::nullopt;
        return QStringLiteral("%1.%2.%3.%4")
            .arg((*version)[0])
            .arg((*version)[1])
            .arg((*version)[2])
            .arg((*version)[3]);
    }

    void launchElevated(HeldInstaller &installer, const QString &arguments) override
    {
        const std::wstring file = installer.launchPath().toStdWString();
        const std::wstring publisher = QString::fromUtf8(build::kInstallerPublisher).toStdWString();
        // Must come before the launch, and both steps use the same `file` string, so the path
        // checked is the path started.
        if (!win::hasTrustedSigner(file, publisher)) {
            qCWarning(lcPlatform) << "The installer is not signed by" << build::kInstallerPublisher
                                  << "; not starting it";
            throw LaunchError(LaunchErrorCode::untrusted, "installer signature not trusted");
        }
        unsigned long error = 0;
        switch (win::launchElevated(file, arguments.toStdWString(), &error)) {
        case win::ElevatedLaunchResult::started:
            return;
        case win::ElevatedLaunchResult::cancelled:
            throw LaunchError(LaunchErrorCode::cancelled, "elevation declined");
        case win::ElevatedLaunchResult::failed:
            // Leaves the switch for the shared log line and throw below. A declined prompt has
            // thrown already and is not logged as an error.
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
