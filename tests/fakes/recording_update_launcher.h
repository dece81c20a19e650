#pragma once
// Stands in for the operating system's elevated start of an update
// installer: records each launch with the file's bytes as they were at that
// moment (the installer may be removed afterwards), and fails when told to.

#include "platform/installer_file.h"
#include "platform/update_launcher.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

namespace norva::fakes {

class RecordingUpdateLauncher : public platform::UpdateLauncher {
public:
    struct Launch {
        QString path;
        QString arguments;
        QByteArray bytes; // empty when the file could not be read
    };

    // The demo installers carry their version as the last word of their
    // text ("MZ norva demo installer 99.0.0"), where a real one has its
    // version resource.
    std::optional<QString> installerVersion(platform::HeldInstaller &installer) override
    {
        QFile file(installer.launchPath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray text = file.readAll().trimmed();
        if (!text.startsWith("MZ norva demo installer "))
            return std::nullopt;
        return QString::fromLatin1(text.mid(text.lastIndexOf(' ') + 1));
    }

    // Records what the launch would start: the held file's bytes.
    void launchElevated(platform::HeldInstaller &installer, const QString &arguments) override
    {
        QFile file(installer.launchPath());
        launches.append({installer.path(), arguments, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        if (answer)
            throw platform::LaunchError(*answer, "scripted");
    }

    QList<Launch> launches;
    std::optional<platform::LaunchErrorCode> answer;
};

} // namespace norva::fakes
