// The built-in addresses are build-time settings, and a build configured
// with the defaults (as this test build is) names only ".example" hosts and
// trusts no certificate authority beyond the system's: no loopback host and
// no test certificate ever reaches a default or release build.

#include "backend/endpoint_actualizer.h"
#include "backend/remote_config.h"
#include "core/app_config.h"
#include "support/test_main.h"

#include <QSslConfiguration>
#include <QTest>
#include <QUrl>

using namespace norva;

namespace {

bool isPlaceholderHost(const QString &url)
{
    const QString host = QUrl(url).host();
    return host == QLatin1String("norva.example") || host.endsWith(QLatin1String(".example"))
           || host == QLatin1String("t.me");
}

} // namespace

class TestBuildSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultBuildTrustsNoExtraAuthority()
    {
        QVERIFY(buildTrustAnchors().isEmpty());
        const auto before = QSslConfiguration::defaultConfiguration().caCertificates();
        installBuildTrustAnchors();
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    }

    void defaultAddressesArePlaceholders()
    {
        const AppConfig config = builtInAppConfig();
        QStringList urls{config.apiBaseUrl, config.ipCheckUrl, remote_defaults::siteUrl(), remote_defaults::botLink(),
                         remote_defaults::supportLink()};
        const auto relays = builtInRelaySources();
        QCOMPARE(relays.size(), std::size_t(3));
        for (const RelaySource &relay : relays) {
            QCOMPARE(relay.type, QStringLiteral("image"));
            urls.append(relay.url);
        }
        for (const RuleSetGroup &group : remote_defaults::ruleSetGroups())
            for (const RuleSetFile &file : group.files)
                urls.append(file.url);
        for (const QString &url : urls) {
            QVERIFY2(url.startsWith(QLatin1String("https://")), qPrintable(url));
            QVERIFY2(isPlaceholderHost(url), qPrintable(url));
        }
        QVERIFY(remote_defaults::email().endsWith(QLatin1String("@norva.example")));
        QCOMPARE(remote_defaults::ruleSetGroups().front().files.front().url,
                 QStringLiteral("https://storage.norva.example/api/v1/public/storage/rule-sets/ru/geosite.srs"));
    }
};

NORVA_TEST_MAIN(TestBuildSettings)
#include "tst_build_settings.moc"
