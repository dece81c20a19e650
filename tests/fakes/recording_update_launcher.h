#pragma once
// Stands in for the operating system's elevated start of an update
// installer: records each launch with the file's bytes as they were at that
// moment (the installer may be removed afterwards), and fails when told to.

#include "platform/update_launcher.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

namespace norva::test {

class RecordingUpdateLauncher : public platform::UpdateLauncher {
public:
    struct Launch {
        QString path;
        QString arguments;
        QByteArray bytes; // empty when the file could not be read
    };

    void launchElevated(const QString &path, const QString &arguments) override
    {
        QFile file(path);
        launches.append({path, arguments, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        if (answer)
            throw platform::LaunchError(*answer, "scripted");
    }

    QList<Launch> launches;
    std::optional<platform::LaunchErrorCode> answer;
};

} // namespace norva::test
