// The TV layout's locations page and gateway picker, headless at
// 1920 × 1080 and driven by keys alone, against the scripted backend's list
// and the real connection controller over a scripted engine: a pick is
// stored and reconnects a connected tunnel without leaving the page (no
// earlier choice comes back when that fails); Back closes the picker
// without a change; the refresh action reloads only while disconnected.

#include "locations_stack.h"
#include "support/selectors.h"
#include "support/test_main.h"

#include "support/qml_fixture.h"

#include <QQuickItem>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;

namespace {

// The page alone, with the hosts the TV window has.
const char *kPage = R"(
FocusScope {
    focus: true
    TvLocationsPanel { anchors.fill: parent; focus: true }
    DialogHost { anchors.fill: parent }
    ToastHost { anchors.fill: parent }
})";

// The client's views over the TV routes.
const char *kViews = R"(
FocusScope {
    focus: true
    RouterView { anchors.fill: parent; focus: true }
    DialogHost { anchors.fill: parent }
    ToastHost { anchors.fill: parent }
})";

struct TvPage {
    explicit TvPage(LocationsStack &stack, const char *view = kPage) : stack(stack), fixture(stack.overrides)
    {
        stack.adopt(fixture.container());
        fixture.window()->resize(1920, 1080);
        root = fixture.load(QString::fromLatin1(view));
        settle();
    }
    void settle() { fixture.settle(); }
    void key(Qt::Key key, int times = 1) { fixture.key(key, times); }
    QString focused() const
    {
        QQuickItem *item = fixture.window()->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    QQuickItem *find(const QString &name) { return fixture.find(name); }
    int dialogs() { return fixture.dialogs(); }
    QString text(const QString &name) { return fixture.text(name); }
    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("NORVA_TV_SHOTS");
        if (!folder.isEmpty())
            fixture.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    LocationsStack &stack;
    QmlFixture fixture;
    QQuickItem *root = nullptr;
};

} // namespace

class TestTvLocations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows in list order with the selected one focused; only locations
    // with gateways carry the server count, the bars and the chevron.
    void rowsAndFocus()
    {
        LocationsStack stack(false, true);
        TvPage page(stack);
        QTRY_VERIFY(page.find(QStringLiteral("tvLocationRow8")));
        page.settle();
        QCOMPARE(page.text(QStringLiteral("tvLocationsTitle")), QStringLiteral("Locations"));
        // Nothing stored: the best server is the effective choice.
        QCOMPARE(page.focused(), QStringLiteral("tvBestServerRow"));
        const QStringList order{"tvBestServerRow", "tvLocationRow7", "tvLocationRow8", "tvLocationRow9",
                                "tvLocationRow10"};
        for (int i = 1; i < order.size(); ++i) {
            page.key(Qt::Key_Down);
            QCOMPARE(page.focused(), order.at(i));
        }
        auto subtitle = [&](const QString &row) {
            QQuickItem *item = QmlFixture::findIn(page.find(row), QStringLiteral("tvLocationSubtitle"));
            return item->isVisible() ? item->property("text").toString() : QString();
        };
        QCOMPARE(subtitle(QStringLiteral("tvLocationRow7")), QStringLiteral("1 server"));
        QCOMPARE(subtitle(QStringLiteral("tvLocationRow8")), QStringLiteral("3 servers"));
        QCOMPARE(subtitle(QStringLiteral("tvLocationRow9")), QString());  // a bridge
        QCOMPARE(subtitle(QStringLiteral("tvLocationRow10")), QString()); // no gateways
        QCOMPARE(subtitle(QStringLiteral("tvBestServerRow")), QString());
        QCOMPARE(QmlFixture::findIn(page.find(QStringLiteral("tvBestServerRow")), QStringLiteral("tvLocationName"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Best server"));
        QCOMPARE(QmlFixture::findIn(page.find(QStringLiteral("tvLocationRow8")), QStringLiteral("tvLocationSignal"))
                     ->property("level")
                     .toInt(),
                 int(NorvaSignalLevel::high));
        // Up from the first row reaches the refresh action.
        page.key(Qt::Key_Up, 5);
        QCOMPARE(page.focused(), QStringLiteral("tvLocationsRefresh"));
        page.shot(QStringLiteral("tv_locations"));
    }

    // A gateway picked in the picker while connected: stored, the tunnel
    // restarts, the page stays; reopened, the picker marks and focuses it.
    // Back closes it without a change; "Best server" picks the location alone.
    void pickAGatewayInThePicker()
    {
        LocationsStack stack(false, true);
        TvPage page(stack);
        QTRY_VERIFY(page.find(QStringLiteral("tvLocationRow8")));
        page.settle();
        stack.connectVpn();
        const QString location = stack.router->location();
        const int builds = stack.builder->calls;

        page.key(Qt::Key_Down, 2);
        QCOMPARE(page.focused(), QStringLiteral("tvLocationRow8"));
        page.key(Qt::Key_Return);
        QCOMPARE(page.dialogs(), 1);
        QCOMPARE(page.text(QStringLiteral("tvGatewayPickerTitle")), QStringLiteral("Netherlands"));
        QCOMPARE(page.focused(), QStringLiteral("tvGatewayBest"));
        QVERIFY(page.find(QStringLiteral("tvGatewayBest"))->property("current").toBool());
        QCOMPARE(page.find(QStringLiteral("tvGatewayBest"))->property("secondary").toString(),
                 QStringLiteral("Automatic selection"));
        QCOMPARE(page.find(QStringLiteral("tvGateway2"))->property("label").toString(), QStringLiteral("nl-3"));
        page.shot(QStringLiteral("tv_gateway_picker"));
        page.key(Qt::Key_Down, 2);
        QCOMPARE(page.focused(), QStringLiteral("tvGateway1"));
        page.key(Qt::Key_Select);
        QCOMPARE(page.dialogs(), 0);
        QCOMPARE(stack.savedChoice(), QStringLiteral("8/nl-2"));
        QTRY_COMPARE(stack.builder->calls, builds + 1);
        QCOMPARE(stack.router->location(), location); // no navigation
        QCOMPARE(page.focused(), QStringLiteral("tvLocationRow8"));
        stack.engine->emitState(VpnZorudirionState::connected);
        QTRY_COMPARE(stack.controller->state(), VpnZorudirionState::connected);

        // Reopened: nl-2 is marked and focused; Back changes nothing.
        page.key(Qt::Key_Enter);
        QCOMPARE(page.focused(), QStringLiteral("tvGateway1"));
        QVERIFY(page.find(QStringLiteral("tvGateway1"))->property("current").toBool());
        QVERIFY(!page.find(QStringLiteral("tvGatewayBest"))->property("current").toBool());
        page.key(Qt::Key_Back);
        QCOMPARE(page.dialogs(), 0);
        QCOMPARE(stack.savedChoice(), QStringLiteral("8/nl-2"));
        QCOMPARE(stack.builder->calls, builds + 1);

        // "Best server" in the picker: the location alone.
        page.key(Qt::Key_Return);
        page.key(Qt::Key_Up, 2);
        QCOMPARE(page.focused(), QStringLiteral("tvGatewayBest"));
        page.key(Qt::Key_Return);
        QCOMPARE(stack.savedChoice(), QStringLiteral("8"));
        QTRY_COMPARE(stack.builder->calls, builds + 2);
    }

    // Rows without gateways are picked at once; a failed restart after a
    // pick keeps the new choice and shows nothing.
    void directPicks_data()
    {
        QTest::addColumn<int>("downs");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("restarts");
        QTest::newRow("bridge, disconnected") << 3 << false << "ok"
                                              << "9" << 0;
        QTest::newRow("bridge, connected") << 3 << true << "ok"
                                           << "9" << 1;
        QTest::newRow("no gateways, connected, restart fails") << 4 << true << "fail"
                                                               << "10" << 1;
    }
    void directPicks()
    {
        QFETCH(int, downs);
        QFETCH(bool, connected);
        QFETCH(QString, outcome);
        QFETCH(QString, after);
        QFETCH(int, restarts);
        LocationsStack stack(false, true);
        TvPage page(stack);
        QTRY_VERIFY(page.find(QStringLiteral("tvLocationRow10")));
        page.settle();
        if (connected)
            stack.connectVpn();
        const int builds = stack.builder->calls;
        stack.builder->outcomes = {outcome};
        page.key(Qt::Key_Down, downs);
        page.key(Qt::Key_Return);
        QCOMPARE(page.dialogs(), 0);
        QCOMPARE(stack.savedChoice(), after);
        QTRY_COMPARE(stack.builder->calls, builds + restarts);
        flushEvents();
        QCOMPARE(stack.savedChoice(), after);
        QCOMPARE(page.find(sel::kit::toastHost)->property("currentText").toString(), QString());
        QCOMPARE(page.find(sel::kit::toastHost)->property("tvText").toString(), QString());
    }

    // The refresh action: disconnected, the list is fetched again;
    // otherwise a message panel explains why not, and "Got it" closes it.
    void refreshReloadsOnlyWhileDisconnected()
    {
        LocationsStack stack(false, true);
        TvPage page(stack);
        QTRY_VERIFY(page.find(QStringLiteral("tvLocationRow8")));
        page.settle();
        QCOMPARE(stack.listRequests(), 1);
        page.key(Qt::Key_Up);
        QCOMPARE(page.focused(), QStringLiteral("tvLocationsRefresh"));
        page.key(Qt::Key_Return);
        QTRY_COMPARE(stack.listRequests(), 2);

        stack.connectVpn();
        page.settle();
        page.key(Qt::Key_Return);
        QCOMPARE(page.dialogs(), 1);
        QCOMPARE(page.text(sel::kit::messagePanelTitle), QStringLiteral("Ping unavailable"));
        QCOMPARE(page.text(sel::kit::messagePanelMessage),
                 QStringLiteral("Server ping can only be measured while the VPN is disconnected. "
                                "Disconnect to refresh the list."));
        QCOMPARE(page.focused(), sel::kit::messagePanelPrimary);
        page.shot(QStringLiteral("tv_locations_ping_unavailable"));
        page.key(Qt::Key_Return);
        QCOMPARE(page.dialogs(), 0);
        QCOMPARE(page.focused(), QStringLiteral("tvLocationsRefresh"));
        flushEvents();
        QCOMPARE(stack.listRequests(), 2);
    }

    // A first load that fails: "Retry" has the focus and loads again.
    void firstLoadFailureOffersRetry()
    {
        LocationsStack stack(false, true);
        stack.backend.enqueue(QLatin1String(kListPath), fakes::ScriptedReply::withStatus(503));
        TvPage page(stack);
        QTRY_VERIFY(page.find(QStringLiteral("tvLocationsRetry"))->isVisible());
        page.settle();
        QCOMPARE(page.focused(), QStringLiteral("tvLocationsRetry"));
        QCOMPARE(page.find(QStringLiteral("tvLocationsRetry"))->property("label").toString(), QStringLiteral("Retry"));
        QCOMPARE(page.find(sel::kit::toastHost)->property("tvText").toString(),
                 QStringLiteral("Server error, try again later"));
        page.shot(QStringLiteral("tv_locations_error"));
        page.key(Qt::Key_Return);
        QTRY_VERIFY(page.find(QStringLiteral("tvLocationRow8")));
        QTRY_VERIFY(!page.find(QStringLiteral("tvLocationsRetry"))->isVisible());
    }

    // A list with no location at all: the empty-list panel, and a button
    // with the focus that loads the list again.
    void anEmptyListSaysSoAndLoadsAgain()
    {
        LocationsStack stack(false, true);
        stack.backend.enqueue(QLatin1String(kListPath), fakes::ScriptedReply::envelope("[]"));
        TvPage page(stack);
        QTRY_VERIFY(page.find(QStringLiteral("tvLocationsEmpty"))
                    && page.find(QStringLiteral("tvLocationsEmpty"))->isVisible());
        page.settle();
        QCOMPARE(page.focused(), QStringLiteral("tvLocationsReload"));
        QCOMPARE(page.find(QStringLiteral("tvLocationsReload"))->property("label").toString(),
                 QStringLiteral("Refresh the list"));
        QCOMPARE(page.find(QStringLiteral("tvLocationsEmptyPanel"))->property("title").toString(),
                 QStringLiteral("No locations"));
        page.shot(QStringLiteral("tv_locations_empty"));
        page.key(Qt::Key_Return);
        QTRY_VERIFY(page.find(QStringLiteral("tvLocationRow8")));
        QTRY_VERIFY(!page.find(QStringLiteral("tvLocationsEmpty"))->isVisible());
    }

    // In the TV shell: the sidebar's second entry shows this page. The home
    // page has the keys at start; Left takes them to the sidebar.
    void theShellShowsThePage()
    {
        LocationsStack stack(false, true);
        TvPage page(stack, kViews);
        stack.router->go(QStringLiteral("/home"));
        page.settle();
        QTRY_VERIFY(page.find(sel::shell::tvMainShell));
        page.settle();
        QTRY_COMPARE(page.focused(), sel::home::tvConnectionToggle);
        page.key(Qt::Key_Left);
        QVERIFY(page.focused().startsWith(QStringLiteral("tvSidebarNav")));
        while (page.focused() != u"tvSidebarNav0" && page.focused().startsWith(QStringLiteral("tvSidebarNav")))
            page.key(Qt::Key_Up);
        QCOMPARE(page.focused(), QStringLiteral("tvSidebarNav0"));
        page.key(Qt::Key_Down);
        page.key(Qt::Key_Return);
        QTRY_VERIFY(page.find(QStringLiteral("tvLocationsPanel")));
        QTRY_VERIFY(page.find(QStringLiteral("tvLocationRow8")));
        page.settle();
        page.key(Qt::Key_Right);
        QVERIFY(page.focused().startsWith(QStringLiteral("tvLocation")) || page.focused() == u"tvBestServerRow");
        page.shot(QStringLiteral("tv_shell_locations"));
    }
};

NORVA_TEST_MAIN(TestTvLocations)
#include "tst_tv_locations.moc"
