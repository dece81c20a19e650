// The split-tunnel screen, headless, against the simulated engine and the
// real connection controller: the card and tabs, the mode dialog, adding and
// removing domains, the Russian rule-set, the apps tab, and the restart
// prompt that a change offers while the tunnel is connected.

#include "backend/access_key_store.h"
#include "backend/failures.h"
#include "core/app_config.h"
#include "core/app_logger.h"
#include "core/client_environment.h"
#include "core/l10n/l10n.h"
#include "core/redactor.h"
#include "core/router.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "engine/simulated_vpn_engine.h"
#include "engine/start_request.h"
#include "engine/vpn_engine_provider.h"
#include "engine/vpn_zorudirion_controller.h"
#include "fakes/memory_preferences.h"
#include "fakes/memory_secure_store.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_pki.h"
#include "split_tunnel/app_list.h"
#include "split_tunnel/rule_set_manager.h"
#include "split_tunnel/rule_sets_status.h"
#include "split_tunnel/split_screen_stack.h"
#include "split_tunnel/split_tunnel_settings.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;

namespace {

// Later QML siblings are drawn on top, so the hosts for dialogs and toasts come after the screen.
// The tests look for prompts and messages in these hosts.
const char *kScene = "Item {\n"
                     "  SplitTunnelScreen { anchors.fill: parent }\n"
                     "  DialogHost { anchors.fill: parent }\n"
                     "  ToastHost { anchors.fill: parent }\n"
                     "}";
// The client's navigation, signed in, on "/split-tunnel".
const char *kRoutedScene = "Item {\n"
                           "  RouterView { anchors.fill: parent }\n"
                           "  DialogHost { anchors.fill: parent }\n"
                           "  ToastHost { anchors.fill: parent }\n"
                           "}";

// The screen over a container with the simulated engine; `stored` is the
// "split_tunnel" text (nothing stored when empty).
class Screen : public SplitScreenPage {
public:
    // The base class gets the stored text first, because the overrides below hand out its store,
    // engine, counters and folder. The rule-set arguments are moved on and must not be used
    // afterwards.
    explicit Screen(const QString &stored = QString(), bool routed = false,
                    std::vector<RuleSetGroup> ruleSetCatalogue = {}, RuleSetDownload ruleSetDownload = {})
        : SplitScreenPage(stored)
    {
        fixture = std::make_unique<QmlFixture>(splitScreenOverrides(
            {store, engine, counters, folder.path(), ClientEnvironment{}, QStringLiteral("access-key"), nullptr,
             std::move(ruleSetCatalogue), std::move(ruleSetDownload)}));
        // The location is set before the scene loads, so the RouterView begins on the split-tunnel
        // screen.
        if (routed)
            router()->go(QStringLiteral("/split-tunnel"));
        root = fixture->load(QString::fromLatin1(routed ? kRoutedScene : kScene));
        fixture->settle();
    }

    // It can be read in both scenes, but just the routed one has a RouterView that follows it.
    AppRouter *router() { return fixture->container().read(routerProvider); }

    QQuickItem *find(const QString &name) const { return fixture->find(name); }
    bool shown(const QString &name) const { return fixture->shown(name); }
    // Waits for the control; false when it is not shown (the caller's check
    // stops the test).
    [[nodiscard]] bool click(const QString &name) { return fixture->click(name); }
    int dialogs() const { return fixture->dialogs(); }
    bool waitForDialogs(int count) { return fixture->waitForDialogs(count); }
    QString text(const QString &name) const { return fixture->text(name); }
    // Needs the routed scene, since the picker is a page of its own. It opens the apps tab,
    // presses the add button and waits for two things: the new location and one known app row,
    // because the list can come later than the page.
    [[nodiscard]] bool openPicker()
    {
        if (!click("segment1") || !click(sel::splitTunnel::addAppsButton))
            return false;
        const bool opened = QTest::qWaitFor(
            [&]() {
                return router()->location() == QLatin1String("/app-picker")
                       && shown("pickerApp_com.google.android.youtube");
            },
            20000);
        // The location in the message tells a navigation that failed from a list that stayed
        // empty.
        if (!opened)
            qWarning().noquote() << "the picker did not open; at" << router()->location();
        fixture->settle();
        return opened;
    }
    // A missing row also gives false, so a negative check does not by itself prove that the app is
    // listed.
    bool ticked(const char *row) const
    {
        QQuickItem *item = find(row);
        return item && item->property("selected").toBool();
    }
    // The text input inside the field `fieldName` once it is shown.
    QQuickItem *inputOf(const QString &fieldName)
    {
        if (!fixture->waitShown(fieldName)) {
            qWarning() << "no field" << fieldName;
            return nullptr;
        }
        // The field offers its inner text input as the property `inputItem`. Keyboard focus has to
        // go there, not to the field around it.
        return find(fieldName)->property("inputItem").value<QQuickItem *>();
    }
    // Sends one key click per character through the window, so the handlers of the field run as
    // they do for a user. toLatin1() turns a character outside Latin-1 into 0, so `keys` must stay
    // within that range.
    [[nodiscard]] bool type(const QString &fieldName, const QString &keys)
    {
        QQuickItem *input = inputOf(fieldName);
        if (!input)
            return false;
        input->forceActiveFocus();
        for (const QChar c : keys)
            QTest::keyClick(fixture->window(), c.toLatin1());
        fixture->settle();
        return true;
    }
    // Selects all and presses Backspace instead of setting the text, so that clearing counts as an
    // edit by the user.
    [[nodiscard]] bool clearField(const QString &fieldName)
    {
        QQuickItem *input = inputOf(fieldName);
        if (!input)
            return false;
        input->forceActiveFocus();
        QTest::keyClick(fixture->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(fixture->window(), Qt::Key_Backspace);
        fixture->settle();
        return true;
    }
};

// The three lists are pasted in as raw JSON. Rule sets default to ["ru"], so a test that wants
// none has to pass "[]".
QString stored(bool enabled, const char *mode = "bypassVpn", const char *domains = "[]",
               const char *ruleSets = "[\"ru\"]", const char *apps = "[]")
{
    // The JSON has apps before ruleSets, the reverse of the parameters. A single arg() call fills
    // in all the values, so a "%1" inside a list would not be replaced in turn.
    return QStringLiteral("{\"enabled\":%1,\"mode\":\"%2\",\"domains\":%3,\"apps\":%4,\"ruleSets\":%5}")
        .arg(enabled ? "true" : "false", mode, domains, apps, ruleSets);
}

} // namespace

// The tests click and type on a Screen of their own and then read the settings, the router and the
// engine counters. `builds` is the evidence for a restart: it rises by one when the tunnel starts
// again and stays the same otherwise. Dialogs open and close through the event loop, so their
// number is awaited before the next click.
class TestSplitTunnelScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchShowsTabsAndAsksOnlyWhileConnected()
    {
        Screen screen(stored(false));
        QVERIFY(screen.root);
        QCOMPARE(screen.text("routingCardSubtitle"), QStringLiteral("All sites and apps run through the tunnel"));
        QVERIFY(!screen.shown(sel::splitTunnel::splitModeRow));
        QVERIFY(!screen.shown(sel::splitTunnel::splitTabs));

        // Disconnected: the switch changes the setting and asks nothing.
        QVERIFY(screen.click(sel::splitTunnel::splitSwitch));
        QVERIFY(screen.settings()->enabled());
        QCOMPARE(screen.text("routingCardSubtitle"), QStringLiteral("You can configure exceptions"));
        QVERIFY(screen.shown(sel::splitTunnel::splitModeRow));
        QVERIFY(screen.shown(sel::splitTunnel::splitTabs));
        QCOMPARE(screen.text("splitModeValue"), QStringLiteral("Bypass the tunnel"));
        // A prompt would open from the event loop, so pending events run before the count of 0 is
        // checked.
        flushEvents();
        QCOMPARE(screen.dialogs(), 0);

        // Connected: switching off offers a restart; "Restart now" reconnects.
        QVERIFY(screen.connect());
        // Taken after connecting, so the checks below count restarts alone.
        const int builds = screen.counters->builds;
        QVERIFY(screen.click(sel::splitTunnel::splitSwitch));
        // The setting has changed before the prompt is answered; the dialog decides about the
        // restart and not about the change.
        QVERIFY(!screen.settings()->enabled());
        QVERIFY(screen.waitForDialogs(1));
        QVERIFY(screen.shown(sel::kit::iconDialogPrimary));
        QVERIFY(screen.click(sel::kit::iconDialogPrimary));
        QTRY_COMPARE(screen.counters->builds, builds + 1);
        // The count can rise before the restart has finished. The state is final once the
        // controller is neither busy nor waiting for the engine.
        QTRY_VERIFY(!screen.controller()->busy() && !screen.controller()->awaitingEngine());
        QCOMPARE(screen.controller()->state(), VpnZorudirionState::connected);
        QVERIFY(screen.waitForDialogs(0));

        // Switching on asks too; "Later" leaves the tunnel alone.
        QVERIFY(screen.click(sel::splitTunnel::splitSwitch));
        QVERIFY(screen.waitForDialogs(1));
        QVERIFY(screen.click(sel::kit::iconDialogTertiary));
        QVERIFY(screen.waitForDialogs(0));
        flushEvents();
        // The count still holds the one restart from above, although the setting has changed
        // again.
        QCOMPARE(screen.counters->builds, builds + 1);
        QVERIFY(screen.settings()->enabled());
    }

    void modeDialogChangesOnlyADifferentMode()
    {
        Screen screen(stored(true));
        QVERIFY(screen.connect());
        // Reading the mode cannot reveal a needless write of the same value, but the spy can.
        QSignalSpy changes(screen.settings(), &SplitTunnelNotifier::settingsChanged);
        QVERIFY(screen.click(sel::splitTunnel::splitModeRow));
        QVERIFY(screen.waitForDialogs(1));
        // Option 0 is bypassVpn, which stored() uses by default, so choosing it picks the current
        // mode. Option 1 is throughVpn.
        QVERIFY(screen.shown("modeOption0"));
        QVERIFY(screen.shown("modeOption1"));
        // The current mode: nothing changes, nothing is asked.
        QVERIFY(screen.click("modeOption0"));
        QVERIFY(screen.waitForDialogs(0));
        QCOMPARE(screen.settings()->mode(), SplitMode::bypassVpn);
        QCOMPARE(changes.count(), 0);

        QVERIFY(screen.click(sel::splitTunnel::splitModeRow));
        QVERIFY(screen.waitForDialogs(1));
        QVERIFY(screen.click("modeOption1"));
        QCOMPARE(screen.settings()->mode(), SplitMode::throughVpn);
        QCOMPARE(screen.text("splitModeValue"), QStringLiteral("Through the tunnel"));
        QVERIFY(screen.waitForDialogs(1)); // the restart prompt
        // A count of 1 would also fit a mode dialog that stayed open; this button shows that the
        // prompt has taken its place.
        QVERIFY(screen.shown(sel::kit::iconDialogPrimary));
        QVERIFY(screen.click(sel::kit::iconDialogClose));
        QVERIFY(screen.waitForDialogs(0));
    }

    void addDomainValidatesAndAdds()
    {
        // Rule-set rows share the list with the domains, so both must be empty for the empty state
        // to show.
        Screen screen(stored(true, "throughVpn", "[]", "[]"));
        QVERIFY(screen.shown("domainsEmptyState"));
        QVERIFY(screen.click(sel::splitTunnel::addDomainButton));
        QVERIFY(screen.waitForDialogs(1));
        QVERIFY(!screen.find(sel::splitTunnel::addDomainSubmit)->isEnabled()); // empty text

        QVERIFY(screen.type(sel::splitTunnel::addDomainField, QStringLiteral("bad domain")));
        // The button asks for some text and no more. Whether the text is a valid entry is decided
        // on submit.
        QVERIFY(screen.find(sel::splitTunnel::addDomainSubmit)->isEnabled());
        QVERIFY(screen.click(sel::splitTunnel::addDomainSubmit));
        // A refused entry leaves the dialog open, so the text can be corrected.
        QCOMPARE(screen.dialogs(), 1);
        QCOMPARE(screen.find(sel::splitTunnel::addDomainField)->property("errorText").toString(),
                 QStringLiteral("Invalid domain or IP address"));
        // Any edit clears the error.
        QVERIFY(screen.clearField(sel::splitTunnel::addDomainField));
        QCOMPARE(screen.find(sel::splitTunnel::addDomainField)->property("errorText").toString(), QString());

        // The blanks are trimmed before the entry is stored, while its case stays as typed.
        QVERIFY(screen.type(sel::splitTunnel::addDomainField, QStringLiteral("  Example.COM ")));
        QVERIFY(screen.click(sel::splitTunnel::addDomainSubmit));
        QVERIFY(screen.waitForDialogs(0));
        QCOMPARE(screen.settings()->domains(), QStringList{QStringLiteral("Example.COM")});
        QVERIFY(!screen.shown("domainsEmptyState"));
        QVERIFY(screen.shown("domainRowDelete"));

        // Cancel adds nothing.
        QVERIFY(screen.click(sel::splitTunnel::addDomainButton));
        QVERIFY(screen.waitForDialogs(1));
        // A valid entry, so Cancel is the one reason why it is not added.
        QVERIFY(screen.type(sel::splitTunnel::addDomainField, QStringLiteral("other.org")));
        QVERIFY(screen.click("addDomainCancel"));
        QVERIFY(screen.waitForDialogs(0));
        QCOMPARE(screen.settings()->domains(), QStringList{QStringLiteral("Example.COM")});
    }

    void removeAsksFirst()
    {
        Screen screen(stored(true, "bypassVpn", "[\"a.example\"]", "[]"));
        // While connected, a confirmed removal leads to a second dialog, the restart prompt. Both
        // use the same button selectors, where the tertiary button is "Cancel" in the first and
        // "Later" in the second.
        QVERIFY(screen.connect());
        // Cancel keeps the entry and asks nothing more.
        QVERIFY(screen.click("domainRowDelete"));
        QVERIFY(screen.waitForDialogs(1));
        QCOMPARE(screen.text("removeExceptionMessage"),
                 QStringLiteral("After removal, this domain's traffic will bypass the tunnel"));
        QVERIFY(screen.click(sel::kit::iconDialogTertiary));
        QVERIFY(screen.waitForDialogs(0));
        QCOMPARE(screen.settings()->domains(), QStringList{QStringLiteral("a.example")});

        // Confirm removes it and, connected, offers the restart.
        QVERIFY(screen.click("domainRowDelete"));
        QVERIFY(screen.waitForDialogs(1));
        QVERIFY(screen.click(sel::kit::iconDialogPrimary));
        // The entry is gone as soon as the removal is confirmed, before the restart prompt is
        // answered.
        QVERIFY(screen.settings()->domains().isEmpty());
        QVERIFY(screen.waitForDialogs(1));
        QCOMPARE(screen.text("removeExceptionMessage"), QStringLiteral("<none>"));
        QVERIFY(screen.click(sel::kit::iconDialogTertiary));
        QVERIFY(screen.waitForDialogs(0));
    }

    void russianSites()
    {
        Screen screen(stored(true, "bypassVpn", "[\"b.example\"]", "[\"ru\",\"cn\"]"));
        // Rule-set rows first: "Russian sites" for "ru", other codes by name.
        auto *list = screen.find("domainList");
        QVERIFY(list);
        QStringList labels;
        // The rows are children of the list's contentItem, which can hold other items too. A
        // missing `label` property reads as an empty string, and such items are passed over.
        for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems()) {
            const QString label = row->property("label").toString();
            if (!label.isEmpty())
                labels << label;
        }
        QCOMPARE(labels,
                 (QStringList{QStringLiteral("Russian sites"), QStringLiteral("cn"), QStringLiteral("b.example")}));
        // The add button is offered just while "ru" is not among the codes.
        QVERIFY(!screen.shown(sel::splitTunnel::addRussianSitesButton));

        QVERIFY(screen.click("ruleSetRowDelete"));
        QVERIFY(screen.waitForDialogs(1));
        QVERIFY(screen.click(sel::kit::iconDialogPrimary));
        // Disconnected, so no restart prompt follows and the count goes down to 0.
        QVERIFY(screen.waitForDialogs(0));
        QCOMPARE(screen.settings()->ruleSets(), QStringList{QStringLiteral("cn")});
        QVERIFY(screen.shown(sel::splitTunnel::addRussianSitesButton));

        QVERIFY(screen.click(sel::splitTunnel::addRussianSitesButton));
        // A code that is added again goes to the end: "ru", "cn" has become "cn", "ru".
        QCOMPARE(screen.settings()->ruleSets(), (QStringList{QStringLiteral("cn"), QStringLiteral("ru")}));
        QVERIFY(!screen.shown(sel::splitTunnel::addRussianSitesButton));
        // Adding the code starts one download. Pending events then run once more to show that no
        // second one follows.
        QTRY_COMPARE(screen.counters->downloads, 1);
        flushEvents();
        QCOMPARE(screen.counters->downloads, 1);
        QCOMPARE(screen.dialogs(), 0); // disconnected: no prompt
    }

    // "Restart now" pressed while the files of the Russian sites just added
    // are still coming: the tunnel restarts once their download has ended,
    // with the files that arrived; a failed file is logged, left out, and
    // the status reads "missing" (the home screen's card offers the retry).
    // A tunnel disconnected during the wait stays disconnected.
    void restartAwaitsTheRuleSetDownload_data()
    {
        QTest::addColumn<int>("geoipStatus");
        QTest::addColumn<bool>("disconnectMeanwhile");
        // The rule sets handed to the restarted tunnel; the next column is the status once the
        // download has ended.
        QTest::addColumn<QStringList>("startRuleSets");
        QTest::addColumn<QString>("ruleSetStatus");
        const QStringList both{QStringLiteral("geosite-ru"), QStringLiteral("geoip-ru")};
        QTest::newRow("download ends") << 200 << false << both << QStringLiteral("ready");
        // One failed file leaves the whole code out: geosite-ru does arrive, yet the start is
        // expected to get no rule set.
        QTest::newRow("download fails") << 500 << false << QStringList() << QStringLiteral("missing");
        // This row returns before the start list is compared, so its empty list is not used. The
        // status is "ready" because the download goes on without a tunnel.
        QTest::newRow("disconnected meanwhile") << 200 << true << QStringList() << QStringLiteral("ready");
    }

    void restartAwaitsTheRuleSetDownload()
    {
        QFETCH(int, geoipStatus);
        QFETCH(bool, disconnectMeanwhile);
        QFETCH(QStringList, startRuleSets);
        QFETCH(QString, ruleSetStatus);
        const QString geosite = QStringLiteral("/ru/geosite.srs");
        const QString geoip = QStringLiteral("/ru/geoip.srs");
        fakes::ScriptedHttpServer host;
        host.route(geosite, fakes::ScriptedReply::text("geosite", 200, "application/octet-stream"));
        host.route(geoip, fakes::ScriptedReply::text("geoip", geoipStatus, "application/octet-stream"));
        // The reply waits for release(), so "Restart now" is sure to be pressed during the
        // download. A fixed delay would leave that to timing.
        host.hold(geoip);
        RuleSetDownloadOptions options;
        options.tls = fakes::TestPki::instance().clientSslConfiguration();
        // No rule set is stored at first, so the download under test begins with the click on the
        // add button and not with the connection.
        Screen screen(stored(true, "bypassVpn", "[]", "[]"), false,
                      {RuleSetGroup{QStringLiteral("ru"),
                                    {RuleSetFile{QStringLiteral("geosite-ru"), host.url(geosite), std::nullopt},
                                     RuleSetFile{QStringLiteral("geoip-ru"), host.url(geoip), std::nullopt}}}},
                      makeRuleSetDownload(options));
        QVERIFY(screen.connect());
        const int builds = screen.counters->builds;

        QVERIFY(screen.click(sel::splitTunnel::addRussianSitesButton));
        // The prompt comes while the download is still running, not after it.
        QVERIFY(screen.waitForDialogs(1));
        // A request is recorded when it arrives, so this turns true while the reply is still held
        // back.
        const auto asked = [&host](const QString &path) {
            return std::any_of(host.requests().begin(), host.requests().end(),
                               [&](const fakes::RecordedRequest &request) { return request.path == path; });
        };
        QTRY_VERIFY(asked(geoip)); // geosite-ru is stored; geoip-ru is held back
        // The message must be announced before release() lets the download fail. The rows with 200
        // announce nothing, since an announced message that does not arrive fails the test.
        if (geoipStatus != 200)
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral("^rule-set download failed: geoip-ru: ")));
        QVERIFY(screen.click(sel::kit::iconDialogPrimary));
        QVERIFY(screen.waitForDialogs(0));
        // The dialog has closed, but the restart is waiting and the old tunnel stays up meanwhile.
        QCOMPARE(screen.controller()->state(), VpnZorudirionState::connected);

        if (disconnectMeanwhile) {
            // The task returns an optional failure, so an empty result means that disconnecting
            // worked.
            QVERIFY(!runTask(screen.controller()->disconnect()).has_value());
            QCOMPARE(screen.controller()->state(), VpnZorudirionState::disconnected);
            host.release(geoip);
            // A restart that was still pending would act after the download has ended. The checks
            // that nothing started therefore wait for the final status first.
            QTRY_COMPARE(test::enumKey(screen.fixture->container().read(ruleSetsStatusProvider)->status()),
                         ruleSetStatus);
            QTRY_VERIFY(!screen.controller()->busy());
            QCOMPARE(screen.controller()->state(), VpnZorudirionState::disconnected);
            QCOMPARE(screen.counters->builds, builds);
            return;
        }
        host.release(geoip);
        // The restart waited for release(), and then there is one new build and no more.
        QTRY_COMPARE(screen.counters->builds, builds + 1);
        // Read after the count has risen, so last() belongs to the restart and not to the first
        // connection.
        QCOMPARE(screen.counters->startRuleSets.last(), startRuleSets);
        QTRY_VERIFY(!screen.controller()->busy() && !screen.controller()->awaitingEngine());
        QCOMPARE(screen.controller()->state(), VpnZorudirionState::connected);
        QCOMPARE(test::enumKey(screen.fixture->container().read(ruleSetsStatusProvider)->status()), ruleSetStatus);
    }

    void emptyStatesFollowTheMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("sitesHint");
        QTest::addColumn<QString>("appsHint");
        QTest::newRow("bypass") << QStringLiteral("bypassVpn")
                                << QStringLiteral("Add sites that should always bypass the tunnel")
                                << QStringLiteral("Add apps that should always bypass the tunnel");
        QTest::newRow("through") << QStringLiteral("throughVpn")
                                 << QStringLiteral("Add sites that should always go through the tunnel")
                                 << QStringLiteral("Add apps that should always go through the tunnel");
    }

    void emptyStatesFollowTheMode()
    {
        QFETCH(QString, mode);
        QFETCH(QString, sitesHint);
        QFETCH(QString, appsHint);
        // The temporary byte array lives until the end of this full expression, so the pointer is
        // valid while stored() reads it.
        Screen screen(stored(true, mode.toLatin1().constData(), "[]", "[]"));
        QVERIFY(screen.shown("domainsEmptyPanel"));
        QCOMPARE(screen.find("domainsEmptyPanel")->property("title").toString(), QStringLiteral("No selected domains"));
        QCOMPARE(screen.find("domainsEmptyPanel")->property("message").toString(), sitesHint);
        QVERIFY(screen.click("segment1"));
        QVERIFY(screen.shown("appsEmptyPanel"));
        QCOMPARE(screen.find("appsEmptyPanel")->property("title").toString(), QStringLiteral("No selected apps"));
        QCOMPARE(screen.find("appsEmptyPanel")->property("message").toString(), appsHint);
    }

    void appsTabListsAndRemoves()
    {
        Screen screen(stored(true, "bypassVpn", "[]", "[]",
                             "[{\"packageId\":\"org.telegram.messenger\",\"name\":\"Telegram\"},"
                             "{\"packageId\":\"gone.exe\",\"name\":\"Gone\"}]"));
        QVERIFY(screen.click("segment1"));
        QVERIFY(screen.shown("splitApp_org.telegram.messenger"));
        QVERIFY(screen.shown("splitApp_gone.exe"));
        // The tab survives switching off and on.
        QVERIFY(screen.click(sel::splitTunnel::splitSwitch));
        // The tabs are hidden while the switch is off. Once it is on again, the apps tab has to be
        // the current one, not the first tab.
        QVERIFY(screen.click(sel::splitTunnel::splitSwitch));
        QVERIFY(screen.shown("splitApp_gone.exe"));

        // The remove button has the same name in the rows, so the search starts inside the row of
        // "gone.exe". A search over the whole screen could hit the other app.
        auto *gone = screen.find("splitApp_gone.exe");
        auto *trash = gone->findChild<QQuickItem *>(QStringLiteral("appRowRemove"));
        QVERIFY(trash);
        screen.fixture->clickAt(trash);
        QVERIFY(screen.waitForDialogs(1));
        QCOMPARE(screen.text("removeExceptionMessage"),
                 QStringLiteral("After removal, this app's traffic will run through the tunnel again"));
        QVERIFY(screen.click(sel::kit::iconDialogPrimary));
        QVERIFY(screen.waitForDialogs(0));
        QCOMPARE(screen.settings()->settings().apps.size(), 1);
        // The count alone would also fit if the wrong row had been removed, so the remaining id is
        // checked too.
        QCOMPARE(screen.settings()->settings().apps.first().packageId, QStringLiteral("org.telegram.messenger"));
    }

    void pickerAddsTheTickedAppsInOrder()
    {
        Screen screen(
            stored(true, "bypassVpn", "[]", "[]", "[{\"packageId\":\"com.spotify.music\",\"name\":\"Spotify\"}]"),
            true);
        QVERIFY(screen.shown("splitTunnelScreen"));
        QVERIFY(screen.openPicker());
        // The simulated engine's eight apps; the listed one starts ticked, so "Add" is enabled.
        QCOMPARE(screen.find(sel::splitTunnel::appPickerList)->property("count").toInt(), 8);
        QVERIFY(screen.ticked("pickerApp_com.spotify.music"));
        QVERIFY(!screen.ticked("pickerApp_com.whatsapp"));
        QVERIFY(screen.find(sel::splitTunnel::appPickerAdd)->isEnabled());

        // A search for part of the package id finds an app whose name differs.
        QVERIFY(screen.type(sel::splitTunnel::appPickerSearch, QStringLiteral("MOBILE.GOS")));
        // The search ignores case: "MOBILE.GOS" is found inside "ru.rtlabs.mobile.gosuslugi",
        // which leaves 1 row of 8.
        QCOMPARE(screen.find(sel::splitTunnel::appPickerList)->property("count").toInt(), 1);
        QVERIFY(screen.shown("pickerApp_ru.rtlabs.mobile.gosuslugi"));
        QVERIFY(screen.click("pickerApp_ru.rtlabs.mobile.gosuslugi"));
        // Clearing the search brings the full list back and keeps the tick set while it was
        // filtered, as the result below shows.
        QVERIFY(screen.clearField(sel::splitTunnel::appPickerSearch));
        QCOMPARE(screen.find(sel::splitTunnel::appPickerList)->property("count").toInt(), 8);
        QVERIFY(screen.click("pickerApp_com.whatsapp"));
        QVERIFY(screen.ticked("pickerApp_com.whatsapp"));

        QVERIFY(screen.click(sel::splitTunnel::appPickerAdd));
        QTRY_COMPARE(screen.router()->location(), QStringLiteral("/split-tunnel"));
        // The app that was listed already keeps its place and is not added twice; the new ones
        // follow it.
        QCOMPARE(screen.appIds(),
                 (QStringList{QStringLiteral("com.spotify.music"), QStringLiteral("ru.rtlabs.mobile.gosuslugi"),
                              QStringLiteral("com.whatsapp")}));
        // The test never gives this name. It comes with the app from the engine's list and is
        // stored next to the id.
        QCOMPARE(screen.settings()->settings().apps.at(1).name, QStringLiteral("Госуслуги"));
        QVERIFY(screen.shown("splitApp_com.whatsapp"));
        QCOMPARE(screen.dialogs(), 0); // disconnected: no prompt
    }

    void pickerUntickOrBackChangesNothing()
    {
        const QString apps = QStringLiteral("[{\"packageId\":\"com.spotify.music\",\"name\":\"Spotify\"},"
                                            "{\"packageId\":\"com.netflix.mediaclient\",\"name\":\"Netflix\"}]");
        Screen screen(stored(true, "bypassVpn", "[]", "[]", apps.toUtf8().constData()), true);
        const QStringList before{QStringLiteral("com.spotify.music"), QStringLiteral("com.netflix.mediaclient")};
        QSignalSpy changes(screen.settings(), &SplitTunnelNotifier::settingsChanged);

        // Unticking a listed app and adding does not remove it.
        QVERIFY(screen.openPicker());
        QVERIFY(screen.click("pickerApp_com.spotify.music"));
        QVERIFY(!screen.ticked("pickerApp_com.spotify.music"));
        // Netflix is still ticked, so the button is enabled and the result lacks Spotify. That
        // must not be taken as a removal.
        QVERIFY(screen.click(sel::splitTunnel::appPickerAdd));
        QTRY_COMPARE(screen.router()->location(), QStringLiteral("/split-tunnel"));
        QCOMPARE(screen.appIds(), before);

        // The back arrow closes the picker without a result.
        QVERIFY(screen.openPicker());
        QVERIFY(screen.ticked("pickerApp_com.spotify.music")); // a fresh picker
        // Sets a tick that the back arrow has to throw away; without it an unchanged list would
        // prove nothing.
        QVERIFY(screen.click("pickerApp_com.instagram.android"));
        QVERIFY(screen.click(sel::splitTunnel::appPickerBack));
        QTRY_COMPARE(screen.router()->location(), QStringLiteral("/split-tunnel"));
        QCOMPARE(screen.appIds(), before);

        // Unticking everything disables "Add".
        QVERIFY(screen.openPicker());
        QVERIFY(screen.click("pickerApp_com.spotify.music"));
        QVERIFY(screen.click("pickerApp_com.netflix.mediaclient"));
        // The button depends on there being a tick, not on a difference from the stored list:
        // earlier it was enabled with just a listed app ticked.
        QVERIFY(!screen.find(sel::splitTunnel::appPickerAdd)->isEnabled());
        QVERIFY(screen.click(sel::splitTunnel::appPickerBack));
        QTRY_COMPARE(screen.router()->location(), QStringLiteral("/split-tunnel"));
        QCOMPARE(screen.appIds(), before);
        // That write left the list as it was, so the signal tells of a write and not of a
        // difference.
        QCOMPARE(changes.count(), 1); // only the "Add" with the listed apps wrote
    }

    // With NORVA_SCREENSHOT_DIR set: both tabs, the add-domain dialog with
    // its error and the picker, as PNG files for a look.
    void renderForReview()
    {
        const QString folder = qEnvironmentVariable("NORVA_SCREENSHOT_DIR");
        // Without the variable the test is skipped before a screen is built, so an ordinary run
        // writes no pictures.
        if (folder.isEmpty())
            QSKIP("NORVA_SCREENSHOT_DIR not set");
        QDir().mkpath(folder);
        Screen screen(stored(true, "bypassVpn", "[\"example.com\",\"10.0.0.0/8\",\"*.bank.example\"]", "[\"ru\"]",
                             "[{\"packageId\":\"org.telegram.messenger\",\"name\":\"Telegram\"},"
                             "{\"packageId\":\"gone.exe\",\"name\":\"Not running\"}]"),
                      true);
        // QVERIFY returns from the function it stands in, here the lambda. A picture that cannot
        // be saved marks the test as failed, but the remaining steps still run.
        const auto save = [&](const QString &name) {
            screen.fixture->settle();
            QVERIFY(screen.fixture->grab().save(folder + QLatin1Char('/') + name + ".png"));
        };
        save("split_domains");
        QVERIFY(screen.click(sel::splitTunnel::addDomainButton));
        QVERIFY(screen.waitForDialogs(1));
        // The blanks make the entry invalid, so submit keeps the dialog open with its error for
        // the picture.
        QVERIFY(screen.type(sel::splitTunnel::addDomainField, QStringLiteral("not a domain")));
        QVERIFY(screen.click(sel::splitTunnel::addDomainSubmit));
        save("split_add_domain_error");
        QVERIFY(screen.click("addDomainCancel"));
        QVERIFY(screen.waitForDialogs(0));
        QVERIFY(screen.click("segment1"));
        save("split_apps");
        QVERIFY(screen.click(sel::splitTunnel::addAppsButton));
        QTRY_VERIFY(screen.shown("pickerApp_com.whatsapp"));
        QVERIFY(screen.click("pickerApp_com.whatsapp"));
        save("app_picker");
        QVERIFY(screen.click(sel::splitTunnel::appPickerBack));
        QTRY_COMPARE(screen.router()->location(), QStringLiteral("/split-tunnel"));
        QVERIFY(screen.click(sel::splitTunnel::splitModeRow));
        QVERIFY(screen.waitForDialogs(1));
        save("split_mode_dialog");
        // The mode dialog is closed with the selector of its own card; iconDialogClose belongs to
        // the restart prompt.
        QVERIFY(screen.click(sel::kit::dialogCardClose));
        QVERIFY(screen.waitForDialogs(0));
        // The tunnel was never connected here, so switching off brings no prompt that would cover
        // the last picture.
        QVERIFY(screen.click(sel::splitTunnel::splitSwitch));
        save("split_off");
    }

    void aFailedRestartIsAnErrorToast()
    {
        Screen screen(stored(true));
        QVERIFY(screen.connect());
        // Set after connecting, so the first start succeeds and the restart is the one that fails.
        screen.counters->failBuilds = true;
        QVERIFY(screen.click(sel::splitTunnel::splitModeRow));
        QVERIFY(screen.waitForDialogs(1));
        QVERIFY(screen.click("modeOption1"));
        QVERIFY(screen.waitForDialogs(1));
        QVERIFY(screen.click(sel::kit::iconDialogPrimary));
        // The restart fails some time after the prompt was answered, so the toast is awaited.
        QTRY_VERIFY(screen.find(sel::kit::toastHost)->property("showing").toBool());
        // The expected text comes from the same container as the screen, so a reworded message
        // does not break the check.
        QCOMPARE(screen.find(sel::kit::toastHost)->property("currentText").toString(),
                 nonViewL10n(screen.fixture->container()).couldNotStartVpn());
    }
};

// QML items, a window and key events need a GUI application, so the variant without a GUI would
// not do here.
NORVA_TEST_MAIN(TestSplitTunnelScreen)
#include "tst_split_tunnel_screen.moc"
