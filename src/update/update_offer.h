#pragma once
// The update offer: the remote configuration's release entry for this
// platform ("windows") turned into what the update dialog shows, and the
// once-per-run flag of the prompt.

#include "core/provider.h"

#include <QObject>
#include <QString>

#include <optional>

namespace norva {

struct PlatformReleaseInfo;

struct UpdateInfo {
    QString currentVersion;
    QString latestVersion;
    QString url; // the store link when there is one, else the download link
    bool isStoreLink = false;
    bool isForced = false;         // the running version is below the minimum
    std::optional<QString> sha256; // 64 lower-case hex digits; never for a store link

    bool operator==(const UpdateInfo &) const = default;

    // In-app installation is possible: a verified https download link.
    bool canInstallInApp() const;
};

// -1, 0 or 1 as `a` is older, the same as or newer than `b`; none when either
// cannot be read. Build metadata after "+" is ignored; missing parts count as 0.
std::optional<int> compareVersions(const QString &a, const QString &b);

// The digest trimmed and lower-cased when it is exactly 64 hex digits; else none.
std::optional<QString> validSha256(const std::optional<QString> &text);

// The offer the release entry makes to `currentVersion`; none when there is none.
std::optional<UpdateInfo> computeUpdateInfo(const std::optional<PlatformReleaseInfo> &entry,
                                            const QString &currentVersion);

// The offer of the current remote configuration (entry "windows").
extern const Provider<std::optional<UpdateInfo>> updateInfoProvider;

// Turns true once the offer has been shown, and stays so for the run.
class UpdatePromptShown : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY changed)
public:
    bool value() const { return m_value; }
    void markShown();

Q_SIGNALS:
    void changed();

private:
    bool m_value = false;
};

extern const NotifierProvider<UpdatePromptShown> updatePromptShownProvider;

void markUpdatePromptShown(ProviderContainer &container);

} // namespace norva
