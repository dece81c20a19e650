/*
 * Reads a size-limited file only after checking who could have changed it. The folder is checked
 * first by path; then the file is opened, and its type, owner, mode and size are taken from the
 * open descriptor, so the file that was checked is the one that is read. Refusals and system
 * errors both come back as a text that starts with the path, with no bytes.
 */
#include "platform/endpoint_file.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norva::platform {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Empty when `status` is owned by root or us and not writable by group or others.
QString ownershipProblem(const struct stat &status, const char *what)
{
    if (status.st_uid != 0 && status.st_uid != geteuid())
        return QStringLiteral("%1 is owned by another user").arg(QLatin1String(what));
    // Mode 0644 passes; 0664 has the group write bit set and is refused.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 is writable by group or others").arg(QLatin1String(what));
    return {};
}

} // namespace

EndpointFileBytes readEndpointFileBytes(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    auto refused = [&path](const QString &why) {
        return EndpointFileBytes{{}, QStringLiteral("%1: %2").arg(path, why)};
    };

    struct stat folder {};
    const QByteArray folderName = QFile::encodeName(QFileInfo(path).absolutePath());
    // Write access to the folder is enough to swap the file for another, hence the check here.
    // stat() follows links, so the owner and mode are those of the real folder; O_NOFOLLOW below
    // guards only the last part of the path.
    if (::stat(folderName.constData(), &folder) != 0)
        return refused(QStringLiteral("cannot read its folder: ") + systemError(errno));
    if (const QString problem = ownershipProblem(folder, "its folder"); !problem.isEmpty())
        return refused(problem);

    // No link is followed, and a pipe or device does not block the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may itself change errno.
        const int error = errno;
        return refused(error == ELOOP ? QStringLiteral("is a link, not a regular file") : systemError(error));
    }
    // Closes the descriptor on each return below, refusals included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return refused(systemError(errno));
    if (!S_ISREG(file.st_mode))
        return refused(QStringLiteral("not a regular file"));
    if (const QString problem = ownershipProblem(file, "the file"); !problem.isEmpty())
        return refused(problem);
    // Refuses an oversized file before any of it is read. The size can still change afterwards, so
    // the count of bytes read is tested again below.
    if (file.st_size > kEndpointFileMaxBytes)
        return refused(QStringLiteral("larger than %1 bytes").arg(kEndpointFileMaxBytes));

    // One byte more than the cap tells a file that grew since fstat.
    QByteArray bytes(qsizetype(kEndpointFileMaxBytes + 1), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        // read() may deliver less than was asked for, so the loop goes on until the buffer is full
        // or the file ends. A call interrupted by a signal is repeated, not treated as an error.
        const ssize_t got = ::read(fd, bytes.data() + filled, std::size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refused(systemError(errno));
        if (got == 0)
            break;
        filled += got;
    }
    // The buffer holds 65537 bytes. A file of exactly 65536 ends with a read of 0 and passes; a
    // longer one fills the last byte and is refused.
    if (filled > kEndpointFileMaxBytes)
        return refused(QStringLiteral("larger than %1 bytes").arg(kEndpointFileMaxBytes));
    // Cuts off the rest of the buffer, which was never initialised.
    bytes.truncate(filled);
    return {bytes, {}};
}

} // namespace norva::platform
