// The update offer: version comparison, digest normalisation, the offer
// computed from the release entry, and the provider following the remote
// configuration.

#include "backend/remote_config.h"
#include "core/client_environment.h"
#include "core/startup_providers.h"
#include "support/test_main.h"
#include "update/update_offer.h"

#include <QSignalSpy>
#include <QTest>

using namespace norva;

namespace {

using OptString = std::optional<QString>;

// 64 lower-case hex digits, the form that validSha256 returns. Tests derive bad digests from it by
// cutting, extending or changing the case.
const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Arguments go by position: minimum version, latest version, store link, download link, digest.
// Four of them share a look and all share a type, so a swapped pair compiles without complaint.
PlatformReleaseInfo release(OptString min, OptString last, OptString store, OptString update, OptString sum)
{
    return PlatformReleaseInfo{std::move(min), std::move(last), std::move(store), std::move(update), std::move(sum)};
}

} // namespace

// Lets the optional types be used as columns in the data tables.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(OptString)
Q_DECLARE_METATYPE(std::optional<norva::PlatformReleaseInfo>)
Q_DECLARE_METATYPE(std::optional<norva::UpdateInfo>)

class TestUpdateOffer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<std::optional<int>>("expected");
        // Expected where either side can't be read as a version. That is a different answer from
        // 0, which means equal.
        const std::optional<int> none;
        QTest::newRow("equal") << "1.2.3"
                               << "1.2.3" << std::optional<int>(0);
        QTest::newRow("missing part is zero") << "1.2"
                                              << "1.2.0" << std::optional<int>(0);
        // As numbers 10 is above 9; as text "1.10" would sort before "1.9".
        QTest::newRow("numeric, not textual") << "1.10"
                                              << "1.9" << std::optional<int>(1);
        QTest::newRow("older") << "1.4.0"
                               << "1.4.1" << std::optional<int>(-1);
        QTest::newRow("longer and newer") << "1.4.0.1"
                                          << "1.4" << std::optional<int>(1);
        QTest::newRow("build metadata ignored") << "1.2.3+45"
                                                << "1.2.3" << std::optional<int>(0);
        QTest::newRow("blanks trimmed") << " 2.0 "
                                        << "2" << std::optional<int>(0);
        QTest::newRow("pre-release unreadable") << "1.2-beta"
                                                << "1.2" << none;
        QTest::newRow("letter") << "1.2"
                                << "1.a" << none;
        // Number parsers such as QString::toInt accept a leading sign, so a signed part has to be
        // turned down on purpose.
        QTest::newRow("negative part") << "1.-2"
                                       << "1.2" << none;
        // Unreadable either way: as a signed part, or as build metadata that leaves "1." with an
        // empty second part.
        QTest::newRow("plus sign in part") << "1.+2"
                                           << "1.2" << none;
        QTest::newRow("empty part") << "1..2"
                                    << "1.0.2" << none;
        QTest::newRow("empty") << ""
                               << "1" << none;
        // Too large even for 64 bits. The answer is none, not a wrapped or clamped number.
        QTest::newRow("huge part") << "1.99999999999999999999999"
                                   << "1" << none;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(compareVersions(a, b), expected);
        // Swapping the sides must flip the sign, so each readable row also tests the opposite
        // order. Unreadable rows aren't mirrored.
        if (expected)
            QCOMPARE(compareVersions(b, a), std::optional<int>(-*expected));
    }

    void digest_data()
    {
        QTest::addColumn<OptString>("text");
        QTest::addColumn<OptString>("expected");
        QTest::newRow("valid") << OptString(kDigest) << OptString(kDigest);
        // Blanks and the line break are trimmed and the letters lowered, so the result equals the
        // plain constant.
        QTest::newRow("upper case and blanks")
            << OptString(QLatin1String("  ") + kDigest.toUpper() + QLatin1String("\n")) << OptString(kDigest);
        // One digit short here and one too many in the next row: the length must be exactly 64.
        QTest::newRow("63 digits") << OptString(kDigest.left(63)) << OptString();
        QTest::newRow("65 digits") << OptString(kDigest + QLatin1Char('0')) << OptString();
        // The right length, so the letter g alone makes it invalid.
        QTest::newRow("not hex") << OptString(kDigest.left(63) + QLatin1Char('g')) << OptString();
        QTest::newRow("null") << OptString() << OptString();
    }
    void digest()
    {
        QFETCH(OptString, text);
        QFETCH(OptString, expected);
        QCOMPARE(validSha256(text), expected);
    }

    void offer_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<std::optional<PlatformReleaseInfo>>("entry");
        QTest::addColumn<std::optional<UpdateInfo>>("expected");
        using Entry = std::optional<PlatformReleaseInfo>;
        const std::optional<UpdateInfo> none;
        const QString download = QStringLiteral("https://dl.example/NorvaSetup.exe");
        const QString store = QStringLiteral("https://store.example/norva");
        // Stands for an absent field in the rows below.
        const OptString n;

        QTest::newRow("no entry") << "1.4.0" << Entry() << none;
        // 1.4 reads as 1.4.0, which isn't newer than the running version.
        QTest::newRow("same version, shorter") << "1.4.0" << Entry(release(n, "1.4", n, download, kDigest)) << none;
        QTest::newRow("same version, build metadata")
            << "1.4.0" << Entry(release(n, "1.4.0+7", n, download, kDigest)) << none;
        QTest::newRow("running newer") << "1.5" << Entry(release(n, "1.4.1", n, download, kDigest)) << none;
        QTest::newRow("no latest") << "1.4.0" << Entry(release(n, n, n, download, kDigest)) << none;
        QTest::newRow("blank latest") << "1.4.0" << Entry(release(n, "  ", n, download, kDigest)) << none;
        QTest::newRow("unreadable latest") << "1.4.0" << Entry(release(n, "1.5a", n, download, kDigest)) << none;
        // When the running version can't be read, nothing can be called newer, so no offer is
        // made.
        QTest::newRow("unreadable current") << "dev" << Entry(release(n, "1.5", n, download, kDigest)) << none;
        // A store link made of blanks counts as absent. With no download either, the newer version
        // has nowhere to point to.
        QTest::newRow("no link") << "1.4.0" << Entry(release(n, "1.4.1", " ", n, kDigest)) << none;

        // Blanks around the version and the link are removed before they reach the offer.
        QTest::newRow("verified download")
            << "1.4.0" << Entry(release(n, " 1.4.1 ", n, " " + download + " ", kDigest))
            << std::optional<UpdateInfo>(UpdateInfo{"1.4.0", "1.4.1", download, false, false, kDigest});
        QTest::newRow("upper-case digest")
            << "1.4.0" << Entry(release(n, "1.4.1", n, download, kDigest.toUpper()))
            << std::optional<UpdateInfo>(UpdateInfo{"1.4.0", "1.4.1", download, false, false, kDigest});
        // A bad digest doesn't cancel the offer. The link stays, but without a digest the update
        // can't be installed in the app.
        QTest::newRow("63 digits: link only")
            << "1.4.0" << Entry(release(n, "1.4.1", n, download, kDigest.left(63)))
            << std::optional<UpdateInfo>(UpdateInfo{"1.4.0", "1.4.1", download, false, false, n});
        // The store link is taken over the download, and the digest is dropped although it is
        // valid, since it belongs to the download.
        QTest::newRow("store link wins") << "1.4.0" << Entry(release(n, "1.4.1", store, download, kDigest))
                                         << std::optional<UpdateInfo>(
                                                UpdateInfo{"1.4.0", "1.4.1", store, true, false, n});
        // The digest is valid but left out because the link isn't https, so the offer can only
        // open the address.
        QTest::newRow("http download: page only")
            << "1.4.0" << Entry(release(n, "1.4.1", n, "http://dl.example/NorvaSetup.exe", kDigest))
            << std::optional<UpdateInfo>(
                   UpdateInfo{"1.4.0", "1.4.1", "http://dl.example/NorvaSetup.exe", false, false, n});
        // 1.9 is below the minimum 2.0, so the update is forced. In the next row the running
        // version equals the minimum, which is enough.
        QTest::newRow("forced by minimum")
            << "1.9" << Entry(release("2.0", "2.1", n, download, kDigest))
            << std::optional<UpdateInfo>(UpdateInfo{"1.9", "2.1", download, false, true, kDigest});
        QTest::newRow("minimum met") << "2.0" << Entry(release("2.0", "2.1", n, download, kDigest))
                                     << std::optional<UpdateInfo>(
                                            UpdateInfo{"2.0", "2.1", download, false, false, kDigest});
        // Comparing with "2.x" gives no answer, and without one the user isn't forced.
        QTest::newRow("unreadable minimum never forces")
            << "1.9" << Entry(release("2.x", "2.1", n, download, kDigest))
            << std::optional<UpdateInfo>(UpdateInfo{"1.9", "2.1", download, false, false, kDigest});
    }
    void offer()
    {
        QFETCH(QString, current);
        QFETCH(std::optional<PlatformReleaseInfo>, entry);
        QFETCH(std::optional<UpdateInfo>, expected);
        const auto offer = computeUpdateInfo(entry, current);
        // Checked first: QCOMPARE leaves the test on a mismatch, so `expected` is known to be set
        // when it is read below.
        QCOMPARE(offer.has_value(), expected.has_value());
        if (offer) {
            QCOMPARE(offer->currentVersion, expected->currentVersion);
            QCOMPARE(offer->latestVersion, expected->latestVersion);
            QCOMPARE(offer->url, expected->url);
            QCOMPARE(offer->isStoreLink, expected->isStoreLink);
            QCOMPARE(offer->isForced, expected->isForced);
            QCOMPARE(offer->sha256, expected->sha256);
            // Installing in the app is possible exactly when the offer carries a digest, which
            // ties this method to the rules for dropping it above.
            QCOMPARE(offer->canInstallInApp(), expected->sha256.has_value());
        }
    }

    // The provider reads the "windows" entry and follows a refreshed configuration.
    void providerFollowsRemoteConfig()
    {
        RemoteConfig config;
        // Version 9.0 is far above the running 1.4.0, so reading the wrong platform's entry would
        // give an offer and fail the first check.
        config.releases = {{QStringLiteral("android"), release({}, "9.0", {}, "https://a.example/x", kDigest)}};
        ClientEnvironment environment;
        environment.appVersion = QStringLiteral("1.4.0");
        RemoteConfigNotifier *remote = nullptr;
        ProviderContainer container({
            clientEnvironmentProvider.overrideWithValue(environment),
            remoteConfigProvider.overrideWith([&](Ref) {
                // The container takes ownership; `remote` only borrows the notifier and is valid
                // while the container lives.
                auto notifier = std::make_unique<RemoteConfigNotifier>(config);
                remote = notifier.get();
                return notifier;
            }),
        });
        // Besides finding no offer, this first read makes the container build the notifier, which
        // sets `remote`. It has to come before setState is called through that pointer.
        QVERIFY(!container.read(updateInfoProvider).has_value());

        RemoteConfig refreshed = config;
        refreshed.releases.push_back(
            {QStringLiteral("windows"), release({}, "1.5.0", {}, "https://dl.example/setup.exe", kDigest)});
        remote->setState(refreshed);
        // Read again from the same container with nothing reset by hand, so the new offer can come
        // only from the provider following the changed state.
        const auto offer = container.read(updateInfoProvider);
        QVERIFY(offer.has_value());
        QCOMPARE(offer->latestVersion, QStringLiteral("1.5.0"));
        QVERIFY(offer->canInstallInApp());
    }

    void promptShownOnlyTurnsTrue()
    {
        ProviderContainer container;
        auto *shown = container.read(updatePromptShownProvider);
        QVERIFY(!shown->value());
        // Attached while the value is still false, so it sees the one change from false to true.
        QSignalSpy changed(shown, &UpdatePromptShown::changed);
        markUpdatePromptShown(container);
        // Marking a second time changes nothing and must not signal again; the count below stays
        // at 1.
        markUpdatePromptShown(container);
        QVERIFY(shown->value());
        QCOMPARE(changed.count(), 1);
    }
};

NORVA_TEST_GUILESS_MAIN(TestUpdateOffer)
#include "tst_update_offer.moc"
