#pragma once
// A share facility that records what it was handed and, when told to, fails.

#include "platform/file_share.h"

#include <QFile>
#include <QList>

#include <stdexcept>

namespace norva::fakes {

class RecordingFileSharer : public platform::FileSharer {
public:
    struct Shared {
        QString path;
        QString subject;
        std::optional<QRect> origin;
        QByteArray contents; // the file as it was when handed over
    };

    QCoro::Task<> shareFile(QString path, QString subject, std::optional<QRect> origin) override
    {
        if (fail)
            throw std::runtime_error("share refused");
        QFile file(path);
        QByteArray contents;
        if (file.open(QIODevice::ReadOnly))
            contents = file.readAll();
        shared.append({path, subject, origin, contents});
        co_return;
    }

    QList<Shared> shared;
    bool fail = false;
};

} // namespace norva::fakes
