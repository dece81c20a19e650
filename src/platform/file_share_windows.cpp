/*
 * Shares a file by opening Explorer with it selected. shareFile() checks that the file exists,
 * hands its absolute native path to showInExplorer(), and turns a nonzero error code into an
 * exception.
 */
#include "platform/file_share.h"
#include "platform/file_share_win32.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace norva::platform {

namespace {
class ExplorerFileSharer : public FileSharer {
public:
    QCoro::Task<> shareFile(QString path, QString subject, std::optional<QRect> origin) override
    {
        Q_UNUSED(subject)
        Q_UNUSED(origin)
        const QFileInfo file(path);
        if (!file.exists())
            throw std::runtime_error(("no such file: " + path).toStdString());
        // Explorer with the file selected, started directly: never through a shell.
        const unsigned long error = win32::showInExplorer(
            QDir::toNativeSeparators(file.absoluteFilePath()).toStdWString());
        // Zero says only that the process was started; nothing waits for the window to appear.
        if (error != 0)
            throw std::runtime_error("Explorer could not be started (error " + std::to_string(error) + ")");
        // Nothing is awaited, but this statement makes the function a coroutine. The exceptions
        // above are therefore kept in the task and reach whoever awaits it, instead of leaving the
        // call directly.
        co_return;
    }
};
} // namespace

std::shared_ptr<FileSharer> systemFileSharer()
{
    return std::make_shared<ExplorerFileSharer>();
}

} // namespace norva::platform
