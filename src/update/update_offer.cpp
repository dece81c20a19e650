/*
 * Turns the remote configuration's release entries into an optional update offer and remembers
 * whether the prompt was shown. The provider picks the "windows" entry and hands it, with the
 * running version, to computeUpdateInfo, which compares the versions, picks the link and checks
 * the digest. A missing entry, an unreadable version or an absent link gives no offer, while a bad
 * digest only leaves sha256 unset. The configuration is watched, so a change to it recomputes the
 * offer; the environment is only read.
 */
#include "update/update_offer.h"

#include "backend/remote_config.h"
#include "core/client_environment.h"
#include "core/startup_providers.h"

#include <QStringList>

#include <vector>

namespace norva {

namespace {

// Splits a version into its numbers, or gives none if one part is malformed: "1.4.0+57" becomes 1,
// 4, 0, while "", "1..2" and "v1.4" are unreadable.
std::optional<std::vector<qint64>> readVersion(const QString &text)
{
    const QString core = text.section(QLatin1Char('+'), 0, 0).trimmed();
    std::vector<qint64> parts;
    for (const QString &part : core.split(QLatin1Char('.'))) {
        bool ok = false;
        // Digits only: no sign, no blanks inside a part.
        if (part.isEmpty() || part.size() > 18)
            return std::nullopt;
        // toLongLong alone would accept a sign. At most 18 digits also always fit in a qint64, so
        // the conversion cannot overflow.
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        const qint64 value = part.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        parts.push_back(value);
    }
    return parts;
}

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

bool UpdateInfo::canInstallInApp() const
{
    return !isStoreLink && sha256.has_value() && url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    const auto left = readVersion(a);
    const auto right = readVersion(b);
    if (!left || !right)
        return std::nullopt;
    // Parts compare as numbers, not text: for "1.9" and "1.10.1" the first parts tie, then 9 < 10
    // gives -1.
    const std::size_t length = std::max(left->size(), right->size());
    for (std::size_t i = 0; i < length; ++i) {
        const qint64 x = i < left->size() ? (*left)[i] : 0;
        const qint64 y = i < right->size() ? (*right)[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<QString> validSha256(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString digest = text->trimmed().toLower();
    if (digest.size() != 64)
        return std::nullopt;
    for (QChar c : digest) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                         || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        if (!hex)
            return std::nullopt;
    }
    return digest;
}

std::optional<UpdateInfo> computeUpdateInfo(const std::optional<PlatformReleaseInfo> &entry,
                                            const QString &currentVersion)
{
    if (!entry)
        return std::nullopt;
    const QString latest = trimmedOrEmpty(entry->lastVersion);
    if (latest.isEmpty())
        return std::nullopt;
    // An unreadable version on either side is treated like an up-to-date client: no offer.
    const auto order = compareVersions(currentVersion, latest);
    if (!order || *order >= 0)
        return std::nullopt;
    const QString store = trimmedOrEmpty(entry->storeUrl);
    const QString url = store.isEmpty() ? trimmedOrEmpty(entry->updateUrl) : store;
    if (url.isEmpty())
        return std::nullopt;

    UpdateInfo info;
    info.currentVersion = currentVersion;
    info.latestVersion = latest;
    info.url = url;
    info.isStoreLink = !store.isEmpty();
    const QString minimum = trimmedOrEmpty(entry->minVersion);
    // An unreadable minimum compares as none, which is not equal to -1, so it never forces an
    // update. The minimum matters only once a newer release is found: 1.2 with minimum 1.3 and
    // latest 1.4 is forced.
    info.isForced = !minimum.isEmpty() && compareVersions(currentVersion, minimum) == -1;
    // Only an https download is ever fetched and run; any other link is
    // offered as a page to open.
    if (!info.isStoreLink && url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        info.sha256 = validSha256(entry->lastSum);
    return info;
}

const Provider<std::optional<UpdateInfo>> updateInfoProvider("updateInfoProvider", [](Ref ref) {
    const RemoteConfig &config = ref.watch(remoteConfigProvider)->state();
    const ClientEnvironment environment = ref.read(clientEnvironmentProvider);
    std::optional<PlatformReleaseInfo> entry;
    for (const auto &[platform, release] : config.releases) {
        if (platform == QLatin1String("windows"))
            entry = release;
    }
    return computeUpdateInfo(entry, environment.appVersion);
});

void UpdatePromptShown::markShown()
{
    // Keeps repeated calls from emitting changed again.
    if (m_value)
        return;
    m_value = true;
    Q_EMIT changed();
}

const NotifierProvider<UpdatePromptShown> updatePromptShownProvider("updatePromptShownProvider", [](Ref) {
    return std::make_unique<UpdatePromptShown>();
});

void markUpdatePromptShown(ProviderContainer &container)
{
    container.read(updatePromptShownProvider)->markShown();
}

} // namespace norva
