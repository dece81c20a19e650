#pragma once
// The user's way to the log: export it to a text file and hand that file to
// the platform, or clear it.

#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norva {

class AppLogger;
namespace platform {
class FileSharer;
}

inline constexpr const char *kLogShareSubject = "Norva Zorudir logs";

using ShareFileFunction = std::function<QCoro::Task<>(QString path, QString subject, std::optional<QRect> origin)>;

// The folder for log exports: "log-export" in the per-user cache folder,
// made private (core/private_files.h), never the shared temporary folder;
// empty when it cannot be made.
QString logExportFolder();

struct LogService {
    std::shared_ptr<AppLogger> logger;
    ShareFileFunction shareFile;
    // Where exports go: logExportFolder() unless a test says otherwise.
    std::function<QString()> temporaryDirectory;

    // "Norva Zorudir logs", "version: <version or unknown>", "entries: <n>",
    // 40 hyphens, then every entry's text, each line ended by a line feed.
    QString buildLogExport(const std::optional<QString> &version) const;
    // Writes the export to "<temp>/norva_logs_<ms since epoch>.txt" (UTF-8)
    // and shares it with the subject "Norva Zorudir logs". Throws with the
    // platform's error when writing or sharing fails; true otherwise.
    QCoro::Task<bool> exportAndShareLogs(std::optional<QString> version, std::optional<QRect> origin) const;
    void clearLogs() const;
};

// The platform's share facility (tests override it with a recording one).
extern const Provider<std::shared_ptr<platform::FileSharer>> fileSharerProvider;
extern const Provider<LogService> logServiceProvider;

} // namespace norva
