// The update offer: the first line holds the running version and a second
// version (tab-separated), the rest is a remote-configuration document as a
// relay serves it. Its "windows" entry is turned into an offer the way the
// update provider does, and the versions are compared with each other and
// with the entry's. compareVersions must be an order (antisymmetric,
// reflexive, transitive where it reads both); an offer must be an upgrade,
// its link must be given, and a digest is only given for an https download
// and is 64 lower-case hex digits.

#include "fuzz_support.h"

#include "backend/endpoint_actualizer.h"
#include "backend/remote_config.h"
#include "core/app_config.h"
#include "update/update_offer.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkOrder(const QString &a, const QString &b)
{
    const std::optional<int> ab = norva::compareVersions(a, b);
    const std::optional<int> ba = norva::compareVersions(b, a);
    if (ab.has_value() != ba.has_value() || (ab && *ab != -*ba))
        norva::fuzz::fail("compareVersions is not antisymmetric");
    if (ab && (*ab < -1 || *ab > 1))
        norva::fuzz::fail("compareVersions gave something other than -1, 0 or 1");
    const std::optional<int> aa = norva::compareVersions(a, a);
    if (norva::compareVersions(a, QStringLiteral("0")).has_value() != aa.has_value() || (aa && *aa != 0))
        norva::fuzz::fail("a readable version is not equal to itself");
}

void checkTransitive(const QString &a, const QString &b, const QString &c)
{
    const auto ab = norva::compareVersions(a, b);
    const auto bc = norva::compareVersions(b, c);
    const auto ac = norva::compareVersions(a, c);
    if (ab && bc && *ab <= 0 && *bc <= 0 && (!ac || *ac > 0))
        norva::fuzz::fail("compareVersions is not transitive");
}

bool isLowerHex64(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

} // namespace

NORVA_FUZZ_TARGET(update_offer)
{
    using namespace norva;
    fuzz::ensureApplication();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    const QString first = newline < 0 ? text : text.left(newline);
    const QString body = newline < 0 ? QString() : text.mid(newline + 1);
    const QString current = first.section(QLatin1Char('\t'), 0, 0);
    const QString other = first.section(QLatin1Char('\t'), 1, 1);
    checkOrder(current, other);
    checkTransitive(current, other, current);

    const std::optional<RemoteConfigDocument> document = parseDocument(body);
    static const AppConfig config = builtInAppConfig();
    const RemoteConfig remote = buildRemoteConfig({}, config, document);
    std::optional<PlatformReleaseInfo> entry;
    for (const auto &[platform, release] : remote.releases) {
        if (platform == QLatin1String("windows"))
            entry = release;
    }
    if (entry) {
        for (const std::optional<QString> &version : {entry->minVersion, entry->lastVersion}) {
            if (!version)
                continue;
            checkOrder(*version, current);
            checkTransitive(current, other, *version);
            checkTransitive(other, *version, current);
            checkTransitive(*version, current, other);
        }
        const std::optional<QString> sum = validSha256(entry->lastSum);
        if (sum && !isLowerHex64(*sum))
            fuzz::fail("validSha256 gave something other than 64 lower-case hex digits");
    }

    const std::optional<UpdateInfo> offer = computeUpdateInfo(entry, current);
    if (!offer)
        return 0;
    if (compareVersions(offer->currentVersion, offer->latestVersion) != -1)
        fuzz::fail("an offer that is not an upgrade");
    if (offer->url.isEmpty() || offer->url != offer->url.trimmed())
        fuzz::fail("an offer without a clean link");
    if (offer->sha256) {
        if (offer->isStoreLink || !offer->url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            fuzz::fail("a digest for a link that is not an https download");
        if (!isLowerHex64(*offer->sha256))
            fuzz::fail("an offered digest that is not 64 lower-case hex digits");
    }
    if (offer->canInstallInApp() && !offer->sha256)
        fuzz::fail("an in-app installation without a digest");
    if (offer->isForced && (!entry->minVersion || compareVersions(current, entry->minVersion->trimmed()) != -1))
        fuzz::fail("a forced update while the running version is not below the minimum");
    return 0;
}
