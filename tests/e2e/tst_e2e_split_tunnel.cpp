// Journey: split tunnelling changed while connected. Switched on, a domain
// and an address added and the Russian rule-set enabled, each change offers
// a restart of the running tunnel; "Later" keeps it, "Restart now"
// reconnects, and the new start request carries the routes, the domain and
// the rule-set files the client fetched from the stack.

#include "e2e/e2e_app.h"
#include "split_tunnel/rule_set_manager.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;
using fakes::Json;

namespace {

// Answers the restart prompt: "Restart now" or "Later".
bool answerRestartPrompt(E2eApp &app, bool restart)
{
    if (!app.waitForVisibleText(QStringLiteral("Settings changed")))
        return false;
    const QString button = restart ? sel::kit::iconDialogPrimary : sel::kit::iconDialogTertiary;
    const bool clicked = app.waitStill(button) && app.click(button);
    return clicked && app.waitHidden(sel::kit::iconDialogPrimary);
}

} // namespace

class TestE2eSplitTunnel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void changesWhileConnectedReachTheNextStart()
    {
        DemoStack stack;
        stack.start();
        E2eApp::Options options;
        options.storedKey = QString::fromLatin1(DemoStack::kDemoAccessKey);
        // Split tunnelling off and without the rule-set the client starts with.
        options
            .settings["split_tunnel"] = R"({"enabled":false,"mode":"bypassVpn","domains":[],"apps":[],"ruleSets":[]})";
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QCOMPARE(stack.startRequests().size(), 1);

        QVERIFY(app.click(QStringLiteral("navItem2")));
        QVERIFY(app.waitForLocation(QStringLiteral("/split-tunnel")));
        QVERIFY(app.waitStill(sel::splitTunnel::splitSwitch));
        QVERIFY(app.click(sel::splitTunnel::splitSwitch));
        QVERIFY(answerRestartPrompt(app, false));
        QVERIFY(app.waitShown(sel::splitTunnel::addDomainButton));
        QVERIFY(app.find(sel::splitTunnel::addRussianSitesButton));

        // A domain, then an address, each through the dialog; "Later".
        for (const QString &entry : {QStringLiteral("example.org"), QStringLiteral("203.0.113.7")}) {
            QVERIFY(app.click(sel::splitTunnel::addDomainButton));
            QVERIFY(app.waitStill(sel::splitTunnel::addDomainField));
            app.type(entry);
            QVERIFY(app.click(sel::splitTunnel::addDomainSubmit));
            QVERIFY(answerRestartPrompt(app, false));
            QVERIFY(app.waitForVisibleText(entry));
        }
        QCOMPARE(stack.startRequests().size(), 1); // "Later" left the tunnel alone

        // The Russian sites: the rule-set files come from the stack; "Restart now".
        QVERIFY(app.click(sel::splitTunnel::addRussianSitesButton));
        // The files are fetched while the prompt is up; the restart takes
        // the files that are there by then.
        const auto manager = app.container().read(ruleSetManagerProvider);
        QVERIFY(QTest::qWaitFor([&]() { return manager->isRuleSetReady(QStringLiteral("ru")); }, kPatienceMs));
        QVERIFY(answerRestartPrompt(app, true));
        QVERIFY(QTest::qWaitFor([&]() { return stack.startRequests().size() == 2; }, kPatienceMs));
        QVERIFY(app.click(QStringLiteral("navItem0")));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));

        // The new start: the address as a route, the domain, the rule-set
        // files as fetched from the stack; the first one had none of them.
        const auto splitOf = [](const Json &params) {
            const Json local = Json::parse(params.at("localOptionsJson").get<std::string>());
            return local.contains("split_tunnel") ? local.at("split_tunnel") : Json::object();
        };
        const Json before = splitOf(stack.startRequests().first());
        QVERIFY(!before.contains("rule_sets") || before.at("rule_sets").empty());
        const Json split = splitOf(stack.startRequests().last());
        QCOMPARE(split.at("mode").get<std::string>(), std::string("exclude"));
        QVERIFY2(split.at("domains") == Json::array({"example.org"}), split.dump().c_str());
        QVERIFY2(split.at("routes") == Json::array({"203.0.113.7/32"}), split.dump().c_str());
        const Json ruleSets = split.at("rule_sets");
        QCOMPARE(ruleSets.size(), std::size_t(2));
        const std::pair<const char *, QString> files[] = {{"geosite-ru", QStringLiteral("ru/geosite.srs")},
                                                          {"geoip-ru", QStringLiteral("ru/geoip.srs")}};
        for (std::size_t i = 0; i < 2; ++i) {
            QCOMPARE(ruleSets.at(i).at("tag").get<std::string>(), std::string(files[i].first));
            const QString path = QString::fromStdString(ruleSets.at(i).at("path").get<std::string>());
            QVERIFY2(path.startsWith(stack.programDataRoot()), qPrintable(path));
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            QCOMPARE(file.readAll(), stack.ruleSetBytes(files[i].second));
        }
    }
};

NORVA_TEST_MAIN(TestE2eSplitTunnel)
#include "tst_e2e_split_tunnel.moc"
