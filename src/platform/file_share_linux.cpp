#include "platform/file_share.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

namespace norva::platform {

namespace {
class DesktopFileSharer : public FileSharer {
public:
    QCoro::Task<> shareFile(QString path, QString subject, std::optional<QRect> origin) override
    {
        Q_UNUSED(subject)
        Q_UNUSED(origin)
        const QFileInfo file(path);
        if (!file.exists())
            throw std::runtime_error(("no such file: " + path).toStdString());
        // A local file URL: the path is never read as a command or a remote link.
        const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
        if (!QDesktopServices::openUrl(folder))
            throw std::runtime_error(("no file manager could open " + file.absolutePath()).toStdString());
        co_return;
    }
};
} // namespace

std::shared_ptr<FileSharer> systemFileSharer()
{
    return std::make_shared<DesktopFileSharer>();
}

} // namespace norva::platform
