#pragma once
// Downloading, verifying and starting an update installer.
//
// The installer is fetched over https only, streamed into a folder that only
// the current user can write (inside the per-user temporary folder), closed,
// hashed and compared with the offer's SHA-256, and then handed to the
// platform's elevated launch (which on Windows also checks the publisher's
// signature). Every failure deletes the file and arrives as
// UpdateInstallException.

#include "core/async.h"
#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QIODevice>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace norva {

namespace platform {
class UpdateLauncher;
}

enum class UpdateInstallErrorKind { network, checksum, launchCancelled, launchFailed };

QString updateInstallErrorKindName(UpdateInstallErrorKind kind); // "checksum"
QString toString(UpdateInstallErrorKind kind);                   // "UpdateInstallErrorKind.checksum"

class UpdateInstallException : public std::runtime_error {
public:
    explicit UpdateInstallException(UpdateInstallErrorKind kind);
    UpdateInstallErrorKind kind() const { return m_kind; }
    QString toString() const; // "UpdateInstallException(checksum)"

private:
    UpdateInstallErrorKind m_kind;
};

// The download's limits; tests make them small.
struct DownloadLimits {
    std::chrono::milliseconds connectTimeout{15000}; // until the request is sent
    std::chrono::milliseconds headersTimeout{15000}; // from the request to the headers
    std::chrono::milliseconds idleTimeout{15000};    // between body chunks
    qint64 maxBytes = 536870912;                     // 512 MiB; exactly this much is accepted
};

// A progress report: received / total from 0 to 1, or none when the total is unknown.
using DownloadProgress = std::function<void(std::optional<double>)>;

// The versions an installer must match: it must be newer than the running
// client and be the one on offer.
struct InstallerVersions {
    QString running;
    QString offered;
};

// Empty when an installer whose own file version is `own` may start, else
// why not.
QString installerVersionProblem(const std::optional<QString> &own, const InstallerVersions &versions);

// An installer younger than this may be another client's download in flight
// or waiting for its elevation prompt: the clean-up leaves it.
inline constexpr std::chrono::hours kFreshInstallerAge{1};

inline constexpr const char *kInstallerArguments = "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /RELAUNCH=1";
inline constexpr const char *kInstallerPrefix = "NorvaZorudir-Setup-";
inline constexpr const char *kInstallerSuffix = ".exe";

class UpdateInstaller {
public:
    UpdateInstaller(std::shared_ptr<platform::UpdateLauncher> launcher, QString directory,
                    std::function<void()> onLaunched);
    // Ends the downloads in flight (their waits throw TaskCancelled and their
    // files are deleted) and drops a pending onLaunched.
    ~UpdateInstaller();
    UpdateInstaller(const UpdateInstaller &) = delete;
    UpdateInstaller &operator=(const UpdateInstaller &) = delete;

    // Downloads `url` (https only) and holds the file from here to the
    // launch (platform/installer_file.h); checks `sha256` and the
    // installer's own version against `versions`, starts the installer and
    // then calls onLaunched on the next turn of the event loop, unless the
    // installer has gone by then. Fails with UpdateInstallException, or with
    // TaskCancelled when the installer goes first; the file is gone after any
    // failure.
    QCoro::Task<> downloadAndInstall(QString url, QString sha256, DownloadProgress onProgress,
                                     InstallerVersions versions);

    // Streams `url` into the new file `path`. Throws UpdateInstallException(network).
    QCoro::Task<> downloadInstaller(QString url, QString path, DownloadProgress onProgress);

    // Deletes the installers that earlier runs left in the folder; never those
    // of this run, those another running client holds, nor any younger than
    // kFreshInstallerAge. Never fails.
    QCoro::Task<> removeOldInstallers();

    const QString &directory() const { return m_directory; }
    void setOnLaunched(std::function<void()> onLaunched) { m_onLaunched = std::move(onLaunched); }
    void setLimits(DownloadLimits limits) { m_limits = limits; }
    const DownloadLimits &limits() const { return m_limits; }
    // The TLS set-up of the download; the system's default when not set.
    void setSslConfiguration(QSslConfiguration configuration) { m_ssl = std::move(configuration); }
    int downloadCounter() const { return m_downloadCounter; }

private:
    std::shared_ptr<platform::UpdateLauncher> m_launcher;
    QString m_directory;
    std::function<void()> m_onLaunched;
    DownloadLimits m_limits;
    std::optional<QSslConfiguration> m_ssl;
    int m_downloadCounter = 0;
    std::set<QString> m_ownFiles; // downloaded or downloading in this run
    // The context of the onLaunched call: it goes with the installer.
    std::unique_ptr<QObject> m_launchContext = std::make_unique<QObject>();
    // The downloads in flight; closed first when the installer goes.
    TaskScope m_tasks;
};

// The SHA-256 of the file's bytes as 64 lower-case hex digits, read as a
// stream. Throws UpdateInstallException(network) when it cannot be read.
QCoro::Task<QString> sha256OfFile(QString path);
// The same of what `device` gives from where it stands to its end; the
// device must outlive the task.
QCoro::Task<QString> sha256OfDevice(QIODevice &device);

// The per-user folder that holds downloaded installers.
QString defaultInstallerDirectory();

// Overridable for tests.
extern const Provider<std::shared_ptr<platform::UpdateLauncher>> updateLauncherProvider;
extern const Provider<std::shared_ptr<UpdateInstaller>> updateInstallerProvider;

} // namespace norva
