/*
 * Reads a size-limited file through Qt after checking, in this order, that it exists, that it is a
 * plain file, who may write it, and how large it is. The owner and access list check is done by
 * endpointFileTrustProblem(), whose reason is wrapped in the same path-prefixed error as the other
 * refusals. The caller tells success by an empty error, since an empty file also gives no bytes.
 */
#include "platform/endpoint_file.h"

#include "platform/endpoint_file_win32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace norva::platform {

EndpointFileBytes readEndpointFileBytes(const QString &path)
{
    auto refused = [&path](const QString &why) {
        return EndpointFileBytes{{}, QStringLiteral("%1: %2").arg(path, why)};
    };
    const QFileInfo info(path);
    if (!info.exists())
        return refused(QStringLiteral("No such file"));
    // Links are tested for by name because isFile() follows a symbolic link and would describe its
    // target.
    if (info.isSymLink() || info.isJunction() || !info.isFile())
        return refused(QStringLiteral("not a regular file"));
    const std::wstring problem = win32::endpointFileTrustProblem(QDir::toNativeSeparators(path).toStdWString());
    if (!problem.empty())
        return refused(QString::fromStdWString(problem));
    if (info.size() > kEndpointFileMaxBytes)
        return refused(QStringLiteral("larger than %1 bytes").arg(kEndpointFileMaxBytes));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(file.errorString());
    // Asks for one byte beyond the limit, so a file that has grown since its size was taken shows
    // up as 65537 bytes. An empty result can mean an empty file or a failed read; error() tells
    // them apart.
    const QByteArray bytes = file.read(kEndpointFileMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refused(file.errorString());
    if (bytes.size() > kEndpointFileMaxBytes)
        return refused(QStringLiteral("larger than %1 bytes").arg(kEndpointFileMaxBytes));
    return {bytes, {}};
}

} // namespace norva::platform
