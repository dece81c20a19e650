#include "platform/file_share.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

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
        // Explorer with the file selected; the arguments go as a list, never
        // through a shell.
        const QStringList arguments{QStringLiteral("/select,"), QDir::toNativeSeparators(file.absoluteFilePath())};
        if (!QProcess::startDetached(QStringLiteral("explorer.exe"), arguments))
            throw std::runtime_error("Explorer could not be started");
        co_return;
    }
};
} // namespace

std::shared_ptr<FileSharer> systemFileSharer()
{
    return std::make_shared<ExplorerFileSharer>();
}

} // namespace norva::platform
