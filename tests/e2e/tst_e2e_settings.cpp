// Journey through the settings while connected: a new DNS server offers a
// restart and the next start request uses it; the exported logs of the whole
// run hold no key, token or address; a switch of the language changes every
// text on the screen; signing out (after the confirmation) leads to "/auth"
// with the key gone from the protected store.

#include "e2e/e2e_app.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;
using fakes::Json;

namespace {

QStringList textsUnder(QQuickItem *item)
{
    QStringList out;
    if (!item || !item->isVisible())
        return out;
    const QString text = item->property("text").toString();
    if (!text.isEmpty())
        out.append(text);
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        out.append(textsUnder(child));
    return out;
}

// Picks the option showing `label` in the open option dialog.
bool pickOption(E2eApp &app, const QString &label)
{
    if (!app.waitShown(sel::settings::optionList))
        return false;
    for (int i = 0; i < 20; ++i) {
        QQuickItem *option = app.find(QStringLiteral("option%1").arg(i));
        if (option && textsUnder(option).contains(label))
            return app.waitStill(option) && app.click(option) && app.waitHidden(sel::settings::optionList);
    }
    qWarning().noquote() << "no option" << label << "among" << app.visibleTexts();
    return false;
}

Json localOptions(const Json &params)
{
    return Json::parse(params.at("localOptionsJson").get<std::string>());
}

} // namespace

class TestE2eSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void settingsWhileConnected()
    {
        DemoStack stack;
        stack.start();
        E2eApp::Options options;
        options.storedKey = QString::fromLatin1(DemoStack::kDemoAccessKey);
        options.appLog = true;
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QVERIFY(app.waitText(sel::home::exitIpText, QString::fromLatin1(DemoStack::kExitIp)));
        QVERIFY(localOptions(stack.startRequests().first()).at("dns_servers") == Json::array({"8.8.8.8"}));

        QVERIFY(app.click(QStringLiteral("navItem3")));
        QVERIFY(app.waitForLocation(QStringLiteral("/settings")));
        QVERIFY(app.waitStill(sel::settings::dnsServerRow));

        // DNS: Cloudflare, then "Restart now": the tunnel starts again with it.
        QVERIFY(app.click(sel::settings::dnsServerRow));
        QVERIFY(pickOption(app, QStringLiteral("Cloudflare · 1.1.1.1")));
        QVERIFY(app.waitForVisibleText(QStringLiteral("Settings changed")));
        QVERIFY(app.waitStill(sel::kit::iconDialogPrimary));
        QVERIFY(app.click(sel::kit::iconDialogPrimary));
        QVERIFY(QTest::qWaitFor([&]() { return stack.startRequests().size() == 2; }, kPatienceMs));
        QVERIFY(localOptions(stack.startRequests().last()).at("dns_servers") == Json::array({"1.1.1.1"}));
        QCOMPARE(stack.connectRequests().size(), 2);
        QVERIFY(app.waitHidden(sel::kit::iconDialogPrimary));

        // The logs of the run, exported: no key, token or address in them.
        QVERIFY(app.click(sel::settings::sendLogsButton));
        QVERIFY(QTest::qWaitFor([&]() { return !app.sharer->shared.isEmpty(); }, kPatienceMs));
        const QString exported = QString::fromUtf8(app.sharer->shared.first().contents);
        QVERIFY2(exported.size() > 1000, qPrintable(exported)); // the run's lines are there
        QVERIFY(exported.contains(QStringLiteral("Connected to the tunnel service")));
        const QStringList secrets = {QString::fromLatin1(DemoStack::kDemoAccessKey), stack.tunnelService().token(),
                                     QString::fromLatin1(DemoStack::kExitIp), stack.pin(),
                                     QStringLiteral("demo-login")};
        for (const QString &secret : secrets)
            QVERIFY2(!exported.contains(secret), qPrintable(secret));
        const QRegularExpression ipv4(QStringLiteral(R"((?<![\d.])(\d{1,3}\.){3}\d{1,3}(?![\d.]))"));
        const QRegularExpressionMatch address = ipv4.match(exported);
        QVERIFY2(!address.hasMatch(), qPrintable(address.captured()));

        // The language: every text but names and values changes.
        const QStringList english = app.visibleTexts();
        QVERIFY(english.contains(QStringLiteral("Language")));
        QVERIFY(app.click(sel::settings::languageRow));
        QVERIFY(pickOption(app, QStringLiteral("Русский")));
        QVERIFY(app.waitHidden(sel::settings::optionList));
        QVERIFY(
            QTest::qWaitFor([&]() { return !app.visibleTexts().contains(QStringLiteral("Language")); }, kPatienceMs));
        const QStringList russian = app.visibleTexts();
        QStringList unchanged;
        for (const QString &text : russian) {
            if (english.contains(text))
                unchanged.append(text);
        }
        // Only values stay: the key, the DNS server's address, the network stack.
        const QStringList values = {QString::fromLatin1(DemoStack::kDemoAccessKey), QStringLiteral("1.1.1.1"),
                                    QStringLiteral("mixed")};
        for (const QString &text : unchanged)
            QVERIFY2(values.contains(text), qPrintable(QStringLiteral("still in English: ") + text));
        QVERIFY(russian.contains(QStringLiteral("Русский")));
        QVERIFY(russian.size() >= english.size());
        QCOMPARE(app.preferences->values.value("locale_override", std::string()), std::string("ru"));

        // Sign out, confirmed: "/auth", the key gone.
        QVERIFY(app.click(sel::shared::signOutButton));
        QVERIFY(app.waitShown(sel::settings::signOutConfirmation));
        QVERIFY(app.waitStill(sel::kit::iconDialogPrimary));
        QVERIFY(app.click(sel::kit::iconDialogPrimary));
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
        QVERIFY(app.waitShown(sel::signIn::accessKeyField));
        QVERIFY(!app.storedKey());
        QVERIFY(app.secure->deletes >= 1);
    }

    // Sign out, then sign in with a key whose subscription has ended: the
    // shell shows the expired screen, as it does for that key on a fresh
    // start (the backend's 402 only: no profile, so no renewal link; the
    // signed-out account's profile is not this key's), and no keyed call
    // went out while nobody was signed in.
    void signOutThenAnExpiredKeyShowsTheExpiredScreen()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack, E2eApp::signedIn());
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.click(QStringLiteral("navItem3")));
        QVERIFY(app.waitForLocation(QStringLiteral("/settings")));
        QVERIFY(app.waitStill(sel::shared::signOutButton));
        QVERIFY(app.click(sel::shared::signOutButton));
        QVERIFY(app.waitShown(sel::settings::signOutConfirmation));
        QVERIFY(app.waitStill(sel::kit::iconDialogPrimary));
        QVERIFY(app.click(sel::kit::iconDialogPrimary));
        QVERIFY(app.signInWithAccessKey(QString::fromLatin1(DemoStack::kExpiredAccessKey)));
        QVERIFY(app.waitShown(sel::shell::subscriptionExpiredScreen));
        QVERIFY(app.waitText(QStringLiteral("expiredTitle"), QStringLiteral("Subscription expired")));
        QVERIFY(!app.find(sel::home::connectionToggle));
        QCOMPARE(app.storedKey(), std::optional<QString>(QString::fromLatin1(DemoStack::kExpiredAccessKey)));
        QVERIFY(app.waitStill(sel::shell::websiteButton));
        QVERIFY(!app.find(sel::shell::renewButton));

        // The profile was asked for with each key, and no keyed call went
        // out without one (the sign-in flows' own calls and the relays need
        // none).
        QVERIFY(stack.requestsTo(QStringLiteral("/api/v1/public/subscription/profile")).size() >= 2);
        for (const fakes::RecordedRequest &request : stack.server().requests()) {
            if (!request.path.startsWith(QLatin1String("/api/v1/public/"))
                || request.path.startsWith(QLatin1String("/api/v1/public/auth/"))
                || request.path.startsWith(QLatin1String("/api/v1/public/storage/")))
                continue;
            const std::optional<QByteArray> key = request.header("X-Access-Key");
            QVERIFY2(key && !key->isEmpty(), qPrintable(QStringLiteral("without a key: ") + request.path));
        }
    }
};

NORVA_TEST_MAIN(TestE2eSettings)
#include "tst_e2e_settings.moc"
