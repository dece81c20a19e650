#pragma once
// Hands one file to the user: the nearest thing each platform has to a share
// sheet. Windows opens Explorer with the file selected; Linux opens the
// file's folder in the desktop's file manager. Neither shows the subject;
// it is kept for platforms whose share facility does.

#include <QCoro/QCoroTask>

#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace norva::platform {

class FileSharer {
public:
    virtual ~FileSharer() = default;
    // Completes once the platform has taken the file; throws with the
    // platform's error when it cannot.
    virtual QCoro::Task<> shareFile(QString path, QString subject, std::optional<QRect> origin) = 0;
};

std::shared_ptr<FileSharer> systemFileSharer();

} // namespace norva::platform
