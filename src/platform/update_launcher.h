#pragma once
// Starts a downloaded update installer with elevated rights.
//
// On Windows the installer's Authenticode signature is checked first (its
// signer must be the build's NORVA_INSTALLER_PUBLISHER), then it is started
// through the elevation prompt. Its version is read from its version resource. Other systems have no installer to run: the
// launch fails with a log line.

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace norva::platform {

// Why the launch did not happen.
enum class LaunchErrorCode {
    cancelled, // the user declined the elevation prompt
    untrusted, // the file's signature is missing, invalid or not the publisher's
    failed,    // anything else
};

class LaunchError : public std::runtime_error {
public:
    LaunchError(LaunchErrorCode code, const std::string &message) : std::runtime_error(message), m_code(code) {}
    LaunchErrorCode code() const { return m_code; }

private:
    LaunchErrorCode m_code;
};

class HeldInstaller;

class UpdateLauncher {
public:
    virtual ~UpdateLauncher() = default;
    // The installer's own version, from its file (on Windows its version
    // resource: the file version, four numbers); none when it has none or
    // the system cannot tell.
    virtual std::optional<QString> installerVersion(HeldInstaller &installer) = 0;
    // Starts the held installer with `arguments`; returns once it was
    // started. Throws LaunchError.
    virtual void launchElevated(HeldInstaller &installer, const QString &arguments) = 0;
};

std::shared_ptr<UpdateLauncher> systemUpdateLauncher();

} // namespace norva::platform
