/*
 * Holds a downloaded installer through one open descriptor with a shared flock on it, and prepares
 * the private folder for downloads. open() takes the descriptor, checks it and locks it before the
 * QFile reads through it, so the checks, the reader and the launch path all concern the same file
 * even if the name is reused. isHeldInstaller() probes from the other side by asking for an
 * exclusive lock on the path.
 */
#include "platform/installer_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norva::platform {

struct HeldInstaller::State {
    int descriptor = -1;
    QFile file;
    ~State()
    {
        // The QFile was opened with DontCloseHandle, so it has to finish with the descriptor
        // before the line below closes it.
        file.close();
        if (descriptor >= 0)
            ::close(descriptor); // releases the lock too
    }
};

HeldInstaller::HeldInstaller(QString path, std::unique_ptr<State> state)
    : m_path(std::move(path)), m_state(std::move(state))
{
}

HeldInstaller::~HeldInstaller() = default;

std::unique_ptr<HeldInstaller> HeldInstaller::open(const QString &path, QString *error)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return std::unique_ptr<HeldInstaller>();
    };
    auto state = std::make_unique<State>();
    // O_NOFOLLOW makes the open fail when the last path component is a link. O_CLOEXEC keeps the
    // descriptor, and with it the lock, out of programs started later.
    state->descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (state->descriptor < 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status {};
    // The check asks the descriptor, not the path, so it describes the file that was really
    // opened.
    if (::fstat(state->descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return failed(QStringLiteral("not a regular file"));
    // Shared: any number of holders; the clean-up asks for the exclusive lock.
    if (::flock(state->descriptor, LOCK_SH | LOCK_NB) != 0)
        return failed(QStringLiteral("being removed"));
    if (!state->file.open(state->descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return failed(state->file.errorString());
    return std::unique_ptr<HeldInstaller>(new HeldInstaller(path, std::move(state)));
}

QString HeldInstaller::launchPath() const
{
    // The number is valid only while this object lives; for descriptor 7 the path is
    // "/proc/self/fd/7".
    return QStringLiteral("/proc/self/fd/") + QString::number(m_state->descriptor);
}

QIODevice &HeldInstaller::reader()
{
    return m_state->file;
}

QString makePrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // An existing entry is not yet an error; the checks below decide whether it can be used.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat status {};
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(name.constData(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("not a folder");
    // In a shared temporary folder someone else may have made it first.
    if (status.st_uid != ::getuid())
        return QStringLiteral("belongs to another user");
    // Any group or other bit triggers the change: mode 0750 & 077 leaves 050, while 0700 leaves 0
    // and needs no chmod.
    if ((status.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

bool isHeldInstaller(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    // Only EWOULDBLOCK means that someone else holds a lock. If the exclusive lock is granted, the
    // close below gives it back at once.
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

} // namespace norva::platform
