// The locations screen: its rows, states and picks in C++ (LocationsView,
// pickServer), then the QML screen itself, headless, against the scripted
// backend, the real controller over a scripted engine and scripted pings.

#include "locations_stack.h"
#include "support/selectors.h"
#include "support/test_main.h"

#include "engine/server_pick.h"
#include "support/qml_fixture.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;

namespace {

// One row as "kind:id[*][ ping][ level]" with its gateways "name[*][=ms]":
// "group:8* 150 mid [nl-1=150 nl-2*=250 nl-3]".
QString describe(const LocationListRow &row)
{
    // Both tables are indexed by the enum's integer value, so their order must match the order of
    // LocationListRow::Kind and of the signal levels. A value added in the middle of either enum
    // would shift the words in the expected strings below.
    static const char *kinds[] = {"best", "bridge", "group"};
    static const char *levels[] = {"low", "mid", "high"};
    QString text = QLatin1String(kinds[int(row.kind)]) + u':' + QString::number(row.location.id);
    if (row.selected)
        text += u'*';
    // Best-server and bridge rows end here, with an id and a possible star. A ping or gateway on
    // such a row would not appear in the text, so these strings cannot check one.
    if (row.kind != LocationListRow::Kind::group)
        return text;
    if (row.bestPing)
        text += u' ' + QString::number(*row.bestPing);
    text += u' ' + QLatin1String(levels[int(row.level)]);
    QStringList gateways;
    for (const auto &item : row.gateways) {
        QString g = item.gateway.name;
        if (item.selected)
            g += u'*';
        // A gateway without a ping gets no "=" part at all, which keeps "no answer" apart from a
        // time of 0: nl-3 reads "nl-3" while a measured nl-1 reads "nl-1=150".
        if (item.ping)
            g += u'=' + QString::number(*item.ping);
        gateways.append(g);
    }
    return text + QStringLiteral(" [") + gateways.join(u' ') + u']';
}

QStringList describe(const QList<LocationListRow> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out.append(describe(row));
    return out;
}

using test::QmlFixture;
// Searches below one item instead of the whole window. Names such as "gatewayRow1" or
// "locationGroupSubtitle" repeat in the groups, so a test first picks its group and then looks
// inside it.
QQuickItem *findIn(QQuickItem *item, const QString &name)
{
    return QmlFixture::findIn(item, name);
}

// The screen with the dialog and toast hosts the client's window has.
const char *kScreen = "Item {\n"
                      "    LocationsScreen { anchors.fill: parent }\n"
                      "    DialogHost { objectName: \"dialogs\"; anchors.fill: parent }\n"
                      "    ToastHost { anchors.fill: parent }\n"
                      "}\n";

// The client's views: the router's page for the location inside the shell.
const char *kShell = "Item {\n"
                     "    RouterView { anchors.fill: parent }\n"
                     "    DialogHost { objectName: \"dialogs\"; anchors.fill: parent }\n"
                     "    ToastHost { anchors.fill: parent }\n"
                     "}\n";

// The screen (alone, or in the shell) over the stack's providers.
struct ScreenUnderTest {
    // The stack's overrides are handed to the fixture here, so a test that adds one, like the
    // clock in the stale-refresh test, must push it before it creates this object. The stack is
    // held by reference and has to outlive the screen, which is why the tests declare it first.
    explicit ScreenUnderTest(LocationsStack &stack, const char *view = kScreen) : stack(stack), fixture(stack.overrides)
    {
        // The stack takes over the fixture's container before the view is loaded. After that,
        // stack.container and the QML read the same providers, and a test can act on the one and
        // look at the other.
        stack.adopt(fixture.container());
        root = fixture.load(QString::fromLatin1(view));
    }

    QQuickItem *find(const QString &name) { return fixture.find(name); }
    QQuickItem *group(qint64 id) { return find(QStringLiteral("locationGroup%1").arg(id)); }
    QString text(QQuickItem *item) { return item ? item->property("text").toString() : QStringLiteral("<none>"); }
    // Each waits for its control; false when it is not shown (the caller's
    // check stops the test).
    [[nodiscard]] bool click(const QString &name) { return fixture.click(name); }
    [[nodiscard]] bool click(QQuickItem *item)
    {
        // Callers pass the result of a search straight in, so a null item is expected here. It
        // becomes a warning and a false result, on which the caller's QVERIFY ends the test.
        if (!item) {
            qWarning("nothing to click");
            return false;
        }
        fixture.clickAt(item);
        fixture.settle();
        return true;
    }
    [[nodiscard]] bool toggle(qint64 id)
    {
        // The wait comes first and && stops on failure, so group(id) is looked up only once the
        // group is on screen. The click goes to the toggle inside the group, because a click on
        // the group itself picks the location.
        return fixture.waitShown(QStringLiteral("locationGroup%1").arg(id))
               && click(findIn(group(id), sel::locations::locationGroupToggle));
    }
    // Waits until the group's opening or closing motion has ended.
    bool settled(qint64 id)
    {
        // The group must already exist. The target is read once, before the wait: 1 for an open
        // group and 0 for a closed one. The comparison is exact, so a motion that has almost
        // ended, say at 0.98, still counts as running.
        QQuickItem *g = group(id);
        const double target = g->property("open").toBool() ? 1.0 : 0.0;
        return QTest::qWaitFor([&]() { return g->property("reveal").toDouble() == target; }, 2000);
    }
    // Waits until the top dialog has risen.
    bool dialogUp()
    {
        // The dialog rises from below, so its button counts as up once its bottom edge, in scene
        // coordinates, is no lower than the window's height. The comma expression lets the scene
        // settle after a successful wait and still yields true; when the wait times out, settle is
        // skipped and the result is false.
        return QTest::qWaitFor(
                   [&]() {
                       QQuickItem *button = find(QStringLiteral("pingUnavailableGotIt"));
                       return button
                              && button->mapToScene(QPointF(0, button->height())).y() <= fixture.window()->height();
                   },
                   10000)
               && (fixture.settle(), true);
    }
    QString toast() { return find(sel::kit::toastHost)->property("currentText").toString(); }
    int dialogs() { return find(QStringLiteral("dialogs"))->property("count").toInt(); }
    // "8" or "none": the group whose gateways are open, once the motion ended.
    QString expanded()
    {
        // These are the ids of the group rows in the stack's list. The ids are joined, so if two
        // groups were open at once the result would be "7,8" and the comparison with a single id
        // would fail.
        QStringList open;
        for (qint64 id : {7, 8, 10}) {
            QQuickItem *g = group(id);
            if (g && g->property("expanded").toBool())
                open.append(QString::number(id));
        }
        return open.isEmpty() ? QStringLiteral("none") : open.join(u',');
    }
    void render(const QString &name)
    {
        // Pictures are written only when the environment variable names a folder, so an ordinary
        // run leaves no files behind and does not even grab the window.
        const QString folder = qEnvironmentVariable("NORVA_SCREEN_PNG_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        fixture.grab().save(QDir(folder).filePath(name));
    }

    LocationsStack &stack;
    QmlFixture fixture;
    QQuickItem *root = nullptr;
};

} // namespace

// Each test builds its own LocationsStack, so no choice, reply or ping carries over from one to
// the next. Qt Test pairs a slot with the one of the same name ending in _data and runs it once
// for each row.
class TestLocationsScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data()
    {
        QTest::addColumn<QString>("stored"); // the stored choice, or empty
        QTest::addColumn<bool>("withBest");  // keep the best-server locations in the list
        QTest::addColumn<QStringList>("rows");
        // The unselected forms of the three groups, shared by the cases; a case that selects a
        // group spells out its starred form. A group shows the best ping of its gateways, so nl
        // has 150 from 150 and 250, and its level is mid. Finland has no gateways, so it shows no
        // ping and full bars.
        const QString de = QStringLiteral("group:7 80 high [de-1=80]");
        const QString nl = QStringLiteral("group:8 150 mid [nl-1=150 nl-2=250 nl-3]");
        const QString fi = QStringLiteral("group:10 high []");
        QTest::newRow("nothing stored: the best server")
            << "" << true << QStringList{"best:1*", de, nl, "bridge:9", fi};
        QTest::newRow("a gateway") << "{\"locationId\":8,\"gatewayName\":\"nl-2\"}" << true
                                   << QStringList{"best:1", de, "group:8* 150 mid [nl-1=150 nl-2*=250 nl-3]",
                                                  "bridge:9", fi};
        QTest::newRow("a location alone")
            << "{\"locationId\":7}" << true << QStringList{"best:1", "group:7* 80 high [de-1=80]", nl, "bridge:9", fi};
        QTest::newRow("a bridge") << "{\"locationId\":9}" << true << QStringList{"best:1", de, nl, "bridge:9*", fi};
        // Location 11 can be stored but has no row of its own. The star then goes to the
        // best-server row that is shown, best:1, so the list still has a selected row.
        QTest::newRow("the hidden second best server")
            << "{\"locationId\":11}" << true << QStringList{"best:1*", de, nl, "bridge:9", fi};
        QTest::newRow("no best server: the first location")
            << "" << false << QStringList{"group:7* 80 high [de-1=80]", nl, "bridge:9", fi};
    }
    void rows()
    {
        QFETCH(QString, stored);
        QFETCH(bool, withBest);
        QFETCH(QStringList, rows);
        LocationsStack stack;
        ServerLocationList list = stack.loadList();
        // Works on the local copy of the list. With no best server left there is no such row to
        // fall back on, and the first remaining location, 7, is expected to be selected.
        if (!withBest)
            list.removeIf([](const ServerLocation &location) { return location.isBest; });
        // When nothing is stored there is no text to parse, and the absence is passed on as
        // nullopt, not as a JSON null.
        const OrderedJson storedJson = stored.isEmpty() ? OrderedJson() : OrderedJson::parse(stored.toStdString());
        const auto saved = resolveSavedServer(stored.isEmpty() ? std::nullopt : std::optional(storedJson), &list);
        // Results are keyed by gateway host, not by name. The nl3 entry is present without a
        // value, which stands for a gateway that was measured and gave no time; it must not count
        // towards the group's best ping.
        PingResults pings;
        pings.results = {{"de1.gw.example", 80},
                         {"nl1.gw.example", 150},
                         {"nl2.gw.example", 250},
                         {"nl3.gw.example", std::nullopt}};
        // The selection is worked out in two steps: the stored JSON is resolved against the list,
        // then effectiveSelection supplies the fallback when that leaves nothing usable to mark.
        QCOMPARE(describe(buildLocationRows(list, effectiveSelection(&list, saved), pings)), rows);
    }

    void viewFollowsTheListTheSelectionAndThePings()
    {
        LocationsStack stack;
        LocationsView *view = stack.container->read(locationsViewProvider);
        // The state is checked before the event loop runs again, so the scripted reply cannot have
        // arrived yet. The QTRY on the next line spins the loop until it has.
        QCOMPARE(view->listState(), LocationListState::loading);
        QTRY_COMPARE(view->listState(), LocationListState::ready);
        // No ping yet: full bars, no times.
        QCOMPARE(describe(view->rowList()).at(2), QStringLiteral("group:8 high [nl-1 nl-2 nl-3]"));

        // The spy has to exist before measurePings is called, or the first change could be missed
        // and the count would never reach 2.
        QSignalSpy measuring(view, &LocationsView::measuringChanged);
        view->measurePings();
        QTRY_COMPARE(measuring.size(), 2); // on, then off
        QCOMPARE(describe(view->rowList()).at(2), QStringLiteral("group:8 150 mid [nl-1=150 nl-2=250 nl-3]"));
        // rows() holds the same data as rowList(), as the maps that QML reads. Gateway 1 is nl-2,
        // whose 250 ms must set its "low" flag.
        QCOMPARE(view->rows().at(2).toMap().value("gateways").toList().at(1).toMap().value("low").toBool(), true);

        // Within 15 minutes the same list is not measured again.
        const int attempts = stack.probe->attempts().size();
        view->measurePings();
        // A measurement would start its probes through the event loop, so the pending events are
        // run first. Without this the count would match simply because nothing had had time to
        // happen.
        test::flushEvents();
        QCOMPARE(stack.probe->attempts().size(), attempts);

        // The VPN is disconnected here, so the pick only stores the choice. The star must arrive
        // on the Netherlands and leave the best-server row, which had it as the fallback.
        runTask(view->pick(8, QStringLiteral("nl-3")));
        QCOMPARE(describe(view->rowList()).at(2), QStringLiteral("group:8* 150 mid [nl-1=150 nl-2=250 nl-3*]"));
        QCOMPARE(describe(view->rowList()).at(0), QStringLiteral("best:1"));
    }

    // A ping result redraws the rows it touches, in place; a new list
    // makes the rows anew.
    void theRowModelUpdatesTouchedRowsInPlace()
    {
        LocationsStack stack;
        LocationsView *view = stack.container->read(locationsViewProvider);
        // The first list has to be in before the spies are made, so that filling the model with it
        // is not counted as a reset.
        QTRY_COMPARE(view->listState(), LocationListState::ready);
        LocationRowsModel *model = view->model();
        QCOMPARE(model->rowCount(), 5);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy measuring(view, &LocationsView::measuringChanged);
        view->measurePings();
        QTRY_COMPARE(measuring.size(), 2);
        QCOMPARE(resets.size(), 0);
        // A set, because the Netherlands has several gateways and its row may signal once for each
        // result. What matters is which rows are touched: the best server (0), the bridge (3) and
        // Finland (4) must stay out.
        QSet<int> touched;
        for (const QList<QVariant> &signal : changed) {
            // The first and last index of each signal must name the same row. A range from 1 to 2
            // would redraw rows together and hide that from the set below.
            QCOMPARE(signal.at(0).toModelIndex().row(), signal.at(1).toModelIndex().row());
            touched.insert(signal.at(0).toModelIndex().row());
        }
        QCOMPARE(touched, (QSet<int>{1, 2})); // Germany and the Netherlands
        const QVariantMap netherlands = model->data(model->index(2), LocationRowsModel::RowRole).toMap();
        QCOMPARE(netherlands.value("bestPing").toInt(), 150);
        // The model and rows() must give the same map for a row, since both describe one list to
        // QML.
        QCOMPARE(netherlands, view->rows().at(2).toMap());

        // The selection moves: the two rows concerned.
        changed.clear();
        // Row 0 loses the fallback selection and row 2 gains it. The spy is cleared just before,
        // so the ping signals from above do not mix into this set.
        runTask(view->pick(8, std::nullopt));
        QSet<int> picked;
        for (const QList<QVariant> &signal : changed)
            picked.insert(signal.at(0).toModelIndex().row());
        QCOMPARE(picked, (QSet<int>{0, 2}));
        QCOMPARE(resets.size(), 0);
    }

    void listFailuresKeepTheListAndReportTheirText()
    {
        LocationsStack stack;
        // The reply is queued before the view is read, because that read starts the load. It is
        // used up by one request, so the reload further down gets the backend's usual list.
        stack.backend.enqueue(QLatin1String(kListPath), fakes::ScriptedReply::withStatus(500));
        LocationsView *view = stack.container->read(locationsViewProvider);
        QSignalSpy failures(view, &LocationsView::listLoadFailed);
        QTRY_COMPARE(view->listState(), LocationListState::failed);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), QStringLiteral("Server error, try again later"));
        QVERIFY(view->rows().isEmpty());

        view->reload(); // the retry
        QTRY_COMPARE(view->listState(), LocationListState::ready);
        QCOMPARE(view->rows().size(), 5);

        // A refresh that fails keeps the list on screen and says why.
        stack.backend.enqueue(QLatin1String(kListPath), fakes::ScriptedReply::json("[", 200));
        view->reload();
        // The state is ready both before and after this refresh, so it cannot tell when the
        // refresh has ended. The count of failures can, and the plain comparisons after it depend
        // on this wait.
        QTRY_COMPARE(failures.size(), 2);
        // The reply has status 200 but its body is cut-off JSON. This failure comes from reading
        // the answer, not from the status, and so has a different text from the one above.
        QCOMPARE(failures.at(1).at(0).toString(), QStringLiteral("Something went wrong"));
        QCOMPARE(view->listState(), LocationListState::ready);
        QCOMPARE(view->rows().size(), 5);
    }

    void pick_data()
    {
        QTest::addColumn<QString>("stored"); // the stored choice before, "" for none
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("outcome"); // of the reconnect's start request
        QTest::addColumn<QString>("after");   // the stored choice afterwards
        QTest::addColumn<int>("reconnects");
        QTest::addColumn<QString>("failure"); // the text shown, or ""
        // The outcome is "fail" although no reconnect is expected: if a pick while disconnected
        // did send a start request, it would fail and its text would turn up among the shown ones.
        QTest::newRow("disconnected") << "{\"locationId\":7}" << false << "fail"
                                      << "8/nl-2" << 0 << "";
        QTest::newRow("connected") << "{\"locationId\":7}" << true << "ok"
                                   << "8/nl-2" << 1 << "";
        QTest::newRow("connected, restart fails") << "{\"locationId\":7}" << true << "fail"
                                                  << "7" << 1 << "Could not start the VPN";
        QTest::newRow("connected, nothing stored, restart fails") << "" << true << "fail"
                                                                  << "none" << 1 << "Could not start the VPN";
        QTest::newRow("the same choice again") << "{\"locationId\":8,\"gatewayName\":\"nl-2\"}" << true << "ok"
                                               << "8/nl-2" << 1 << "";
    }
    void pick()
    {
        QFETCH(QString, stored);
        QFETCH(bool, connected);
        QFETCH(QString, outcome);
        QFETCH(QString, after);
        QFETCH(int, reconnects);
        QFETCH(QString, failure);
        LocationsStack stack;
        const ServerLocationList list = stack.loadList();
        // The earlier choice is put in through the notifier and not written to the settings
        // directly, so memory and storage agree from the start. The stored id must be one of the
        // list's, as the search result is used unchecked.
        if (!stored.isEmpty()) {
            const auto location = std::find_if(list.begin(), list.end(), [&](const ServerLocation &l) {
                return l.id == OrderedJson::parse(stored.toStdString())["locationId"].get<qint64>();
            });
            std::optional<Gateway> gateway;
            if (stored.contains(u"nl-2"))
                gateway = location->gateways.at(1);
            stack.container->read(savedServerProvider)->selectServer(*location, gateway);
        }
        if (connected)
            stack.connectVpn();
        // Counted after connectVpn, which starts the engine once itself, so the difference holds
        // only the starts that the pick causes.
        const int startsBefore = stack.engine->startCount;
        // Set after connectVpn as well, so that this outcome meets the reconnect's request and not
        // the first connection's.
        stack.builder->outcomes = {outcome};

        QStringList shown;
        PickServerHooks hooks;
        // Both hooks write to one list, so the comparison below also checks their order: home is
        // shown first and a failure text follows it.
        hooks.navigateHome = [&shown]() { shown.append(QStringLiteral("home")); };
        hooks.showFailure = [&shown](const QString &text) { shown.append(text); };
        runTask(pickServer(*stack.container, list.at(2), list.at(2).gateways.at(1), hooks));

        QCOMPARE(stack.savedChoice(), after);
        // A failing request never reaches the engine, so only an "ok" outcome raises the start
        // count. The builder is asked in either case: connected with a failing restart gives 0 new
        // starts but 2 builder calls, one for the first connection and one for the reconnect.
        QCOMPARE(stack.engine->startCount - startsBefore, outcome == u"ok" ? reconnects : 0);
        QCOMPARE(stack.builder->calls, reconnects + (connected ? 1 : 0));
        QStringList expected{QStringLiteral("home")};
        if (!failure.isEmpty())
            expected.append(failure);
        QCOMPARE(shown, expected);
        // What is stored follows what is shown.
        QCOMPARE(QString::fromStdString(
                     stack.settings->readJsonMap(kSelectedServerKey).value_or(OrderedJson("none")).dump()),
                 after == u"none" ? QStringLiteral("\"none\"")
                 : after == u"7"  ? QStringLiteral("{\"locationId\":7}")
                                  : QStringLiteral("{\"locationId\":8,\"gatewayName\":\"nl-2\"}"));
    }

    // Guards the rollback in pickServer: a failed restart may put the earlier choice back only
    // while its own choice is still the stored one.
    void aLaterPickSurvivesAnEarlierFailedRestart()
    {
        LocationsStack stack;
        const ServerLocationList list = stack.loadList();
        stack.container->read(savedServerProvider)->selectServer(list.at(1)); // Germany
        stack.connectVpn();
        // A's restart waits in its start request and then fails; B comes
        // while it runs.
        stack.builder->outcomes = {QStringLiteral("hold-fail")};
        QStringList shown;
        PickServerHooks hooks;
        // navigateHome is left unset, so the list holds failure texts alone.
        hooks.showFailure = [&shown](const QString &text) { shown.append(text); };

        // The task is kept and not run to its end. It gets as far as the held start request during
        // the call itself, so the choice is already stored when the next line reads it.
        auto pickA = pickServer(*stack.container, list.at(2), list.at(2).gateways.at(0), hooks);
        QCOMPARE(stack.savedChoice(), QStringLiteral("8/nl-1"));
        runTask(pickServer(*stack.container, list.at(3), std::nullopt, hooks)); // B
        QCOMPARE(stack.savedChoice(), QStringLiteral("9"));

        stack.builder->release();
        // The release lets A's request fail only now, with 9 stored by B. Putting back what A had
        // replaced would give 7 and lose B's choice. A's failure is still reported.
        runTask(std::move(pickA));
        QCOMPARE(stack.savedChoice(), QStringLiteral("9"));
        QCOMPARE(shown, QStringList{QStringLiteral("Could not start the VPN")});
        QCOMPARE(stack.settings->readJsonMap(kSelectedServerKey)->dump(), std::string("{\"locationId\":9}"));
    }

    // These tests load QML and are defined below the class. The ones above need no window and use
    // the providers directly.
    void screenShowsTheRowsInOrder();
    void oneGroupIsOpenAtATime();
    void refreshReloadsOnlyWhileDisconnected();
    void pingsAreMeasuredAgainAfterADisconnectAndAStaleRefresh();
    void pickWhileConnectedGoesHomeAndReconnects();
    void aFailedRestartRestoresTheEarlierChoice();
    void firstLoadFailureOffersRetry();
    void anEmptyListSaysSoAndLoadsAgain();
};

// ------------------------------------------------------------ the screen

void TestLocationsScreen::screenShowsTheRowsInOrder()
{
    // Built with false, unlike the stacks above: the container comes from the fixture, which
    // ScreenUnderTest has the stack adopt.
    LocationsStack stack(false);
    ScreenUnderTest screen(stack);
    QVERIFY(screen.root);
    QTRY_VERIFY(screen.find(QStringLiteral("bestServerRow")));
    QCOMPARE(screen.find(QStringLiteral("listLoadingIndicator"))->isVisible(), false);

    QStringList order;
    for (int i = 0; i < 5; ++i) {
        // The slots are numbered by position, and each one's "item" property holds the row loaded
        // into it. Going through the slots checks the order on screen, which a search by row name
        // would not.
        QQuickItem *slot = screen.find(QStringLiteral("locationItem%1").arg(i));
        QVERIFY(slot);
        order.append(slot->property("item").value<QQuickItem *>()->objectName());
    }
    QCOMPARE(order,
             (QStringList{"bestServerRow", "locationGroup7", "locationGroup8", "bridgeRow9", "locationGroup10"}));
    QCOMPARE(screen.text(screen.find("locationRowTitle")), QStringLiteral("Best server"));
    QCOMPARE(screen.find("bestServerRow")->property("selected").toBool(), true);
    QCOMPARE(screen.text(findIn(screen.group(7), "locationGroupSubtitle")), QStringLiteral("1 server"));
    QCOMPARE(screen.text(findIn(screen.group(8), "locationGroupSubtitle")), QStringLiteral("3 servers"));
    QCOMPARE(screen.text(findIn(screen.group(10), "locationGroupSubtitle")), QStringLiteral("0 servers"));
    QCOMPARE(screen.find("bridgeRow9")->property("keyText").toString(), QStringLiteral("bridge-9"));
    // The bridge row is searched from its own item, because its title shares its name with the
    // best server's, and a search of the whole window finds that one first.
    QCOMPARE(screen.text(findIn(screen.find("bridgeRow9"), "locationRowTitle")), QStringLiteral("Bridge"));
    QCOMPARE(screen.text(screen.find(sel::kit::sectionHeaderTitle)), QStringLiteral("Locations"));

    // The screen measured the pings after showing the list.
    QTRY_COMPARE(screen.group(8)->property("level").toInt(), int(NorvaSignalLevel::mid));
    // The refresh button is there only when no measurement runs, so its return marks the end. The
    // Netherlands is the group to wait on before that: the other two show high bars both before
    // and after the pings.
    QTRY_VERIFY(screen.find("refreshButton"));
    QCOMPARE(screen.group(7)->property("level").toInt(), int(NorvaSignalLevel::high));
    QCOMPARE(screen.group(10)->property("level").toInt(), int(NorvaSignalLevel::high));
}

void TestLocationsScreen::oneGroupIsOpenAtATime()
{
    LocationsStack stack(false);
    ScreenUnderTest screen(stack);
    QVERIFY(screen.root);
    QTRY_VERIFY(screen.group(8));
    QTRY_COMPARE(screen.group(8)->property("level").toInt(), int(NorvaSignalLevel::mid)); // pings measured
    QCOMPARE(screen.expanded(), QStringLiteral("none"));
    QCOMPARE(findIn(screen.group(8), "locationGroupBody")->height(), 0.0);

    QVERIFY(screen.toggle(7));
    QCOMPARE(screen.expanded(), QStringLiteral("7"));
    QVERIFY(screen.toggle(8)); // closes 7, opens 8
    QCOMPARE(screen.expanded(), QStringLiteral("8"));
    QCOMPARE(stack.savedChoice(), QStringLiteral("none")); // the toggle is no pick
    // Both motions must end before the heights are read. While 7 is still closing its body is
    // above 0, and while 8 is still opening its body may be too low.
    QVERIFY(screen.settled(7));
    QVERIFY(screen.settled(8));
    QCOMPARE(findIn(screen.group(7), "locationGroupBody")->height(), 0.0);
    // Three gateways are listed, so an open body has to be higher than 72, which is more than 24
    // for each row.
    QVERIFY(findIn(screen.group(8), "locationGroupBody")->height() > 3 * 24);
    QQuickItem *nl2 = findIn(screen.group(8), "gatewayRow1");
    QCOMPARE(screen.text(findIn(nl2, sel::locations::gatewayPing)), QStringLiteral("250ms"));
    // The colour follows the ping: nl-2 with 250 ms has one colour and nl-1 with 150 ms, checked
    // below, has another.
    QCOMPARE(findIn(nl2, sel::locations::gatewayPing)->property("color").value<QColor>(), QColor(0xF9, 0x57, 0x21));
    QQuickItem *nl1 = findIn(screen.group(8), "gatewayRow0");
    QCOMPARE(screen.text(findIn(nl1, sel::locations::gatewayPing)), QStringLiteral("150ms"));
    QCOMPARE(findIn(nl1, sel::locations::gatewayPing)->property("color").value<QColor>(), QColor(0x5B, 0xF8, 0x9C));
    // The label of a gateway without a ping stays in the tree but is hidden, so visibility is
    // checked here and not absence.
    QCOMPARE(findIn(findIn(screen.group(8), "gatewayRow2"), "gatewayPing")->isVisible(), false);
    screen.render(QStringLiteral("locations-expanded.png"));

    QVERIFY(screen.toggle(8));
    QCOMPARE(screen.expanded(), QStringLiteral("none"));
    QVERIFY(screen.toggle(10)); // no gateways: opens to nothing
    QCOMPARE(screen.expanded(), QStringLiteral("10"));
    QCOMPARE(findIn(screen.group(10), "locationGroupBody")->height(), 0.0);
}

void TestLocationsScreen::refreshReloadsOnlyWhileDisconnected()
{
    LocationsStack stack(false);
    // Paused before the screen exists, so the first measurement cannot end before the spinner has
    // been seen.
    stack.probe->pause();
    ScreenUnderTest screen(stack);
    QVERIFY(screen.root);
    // While the pings are measured the header shows a spinner, not the action.
    QTRY_VERIFY(screen.find("pingSpinner"));
    QCOMPARE(screen.find("refreshButton"), nullptr);
    stack.probe->resume();
    QTRY_VERIFY(screen.group(8));
    QTRY_COMPARE(screen.group(8)->property("level").toInt(), int(NorvaSignalLevel::mid)); // pings measured
    QTRY_VERIFY(screen.find("refreshButton"));
    QCOMPARE(stack.listRequests(), 1);
    QVERIFY(screen.click(QStringLiteral("refreshButton")));
    QTRY_COMPARE(stack.listRequests(), 2);
    // Waits until the reload and anything it set off are over, so that connecting below does not
    // overlap with them.
    QTRY_VERIFY(screen.find("refreshButton"));

    stack.connectVpn();
    screen.fixture.settle();
    QVERIFY(screen.click(QStringLiteral("refreshButton")));
    QCOMPARE(screen.dialogs(), 1);
    // The button can only be hit once the dialog has stopped rising, so this wait has to come
    // before the click on it.
    QVERIFY(screen.dialogUp());
    QCOMPARE(screen.text(screen.find("dialogLayer")
                             ? findIn(screen.find("dialogLayer"), "pingUnavailableBody")->childItems().at(0)
                             : nullptr),
             QStringLiteral(
                 "Server ping can only be measured while the VPN is disconnected. Disconnect to refresh the list."));
    screen.render(QStringLiteral("locations-ping-unavailable.png"));
    QVERIFY(screen.click(QStringLiteral("pingUnavailableGotIt")));
    QCOMPARE(screen.dialogs(), 0);
    // A reload started by the click or by closing the dialog would get its chance to send a
    // request here; only then does an unchanged count of 2 mean something.
    test::flushEvents();
    QCOMPARE(stack.listRequests(), 2);
}

// The screen asks for a measurement after every change it shows, the
// connection state and a reload of the same list included; the notifier
// decides whether one is due.
void TestLocationsScreen::pingsAreMeasuredAgainAfterADisconnectAndAStaleRefresh()
{
    LocationsStack stack(false);
    // The time is shared between the test and the clock's lambda, so changing *now moves the clock
    // the providers see. It stands still otherwise, which makes the ages below exact.
    auto now = std::make_shared<QDateTime>(QDateTime::currentDateTime());
    stack.overrides.push_back(clockProvider.overrideWithValue([now]() { return *now; }));
    // Three measurements' worth of answers.
    for (const auto &[host, ms] : {std::pair{"de1.gw.example", 80}, {"nl1.gw.example", 150}, {"nl2.gw.example", 250}})
        stack.probe->script(QString::fromLatin1(host), 443,
                            QList<ScriptedProbe::Attempt>(3, ScriptedProbe::answer(ms)));
    stack.probe->pause();
    ScreenUnderTest screen(stack);
    QVERIFY(screen.root);
    QTRY_VERIFY(screen.group(8));
    // Connected while the first measurement runs: it is dropped.
    stack.connectVpn();
    stack.probe->resume();
    QTRY_VERIFY(screen.find("refreshButton"));
    // High is what a group shows without pings. Had the dropped measurement been kept, the 150 ms
    // of nl-1 would have made it mid.
    QCOMPARE(screen.group(8)->property("level").toInt(), int(NorvaSignalLevel::high));
    QVERIFY(stack.container->read(pingResultsProvider)->state().results.isEmpty());

    // Disconnected: the same list is measured now.
    QVERIFY(!runTask(stack.controller->disconnect()));
    QTRY_COMPARE(stack.controller->state(), VpnZorudirionState::disconnected);
    // Nothing is clicked here: the change to disconnected alone has to bring the new measurement
    // about.
    QTRY_COMPARE(screen.group(8)->property("level").toInt(), int(NorvaSignalLevel::mid));
    QTRY_VERIFY(screen.find("refreshButton"));

    // A refresh within 15 minutes reloads the list and measures nothing.
    const int attempts = stack.probe->attempts().size();
    QVERIFY(screen.click(QStringLiteral("refreshButton")));
    QTRY_COMPARE(stack.listRequests(), 2);
    QTRY_VERIFY(screen.find("refreshButton"));
    test::flushEvents(); // the rebuild after the reload has run
    QCOMPARE(stack.probe->attempts().size(), attempts);

    // After 15 minutes the same list brought by a refresh is measured again.
    *now = now->addSecs(kPingReusePeriod.count());
    QVERIFY(screen.click(QStringLiteral("refreshButton")));
    QTRY_COMPARE(stack.listRequests(), 3);
    // The bars are mid from the earlier measurement, so they cannot show that a new one has begun.
    // A higher number of probe attempts can.
    QTRY_VERIFY(stack.probe->attempts().size() > attempts);
    QTRY_VERIFY(screen.find("refreshButton"));
    QCOMPARE(screen.group(8)->property("level").toInt(), int(NorvaSignalLevel::mid));
}

void TestLocationsScreen::pickWhileConnectedGoesHomeAndReconnects()
{
    LocationsStack stack(false);
    ScreenUnderTest screen(stack);
    QVERIFY(screen.root);
    QTRY_VERIFY(screen.group(8));
    stack.connectVpn();
    // This view has no router page, so the screen is shown whatever the location is. The router is
    // set to /locations just so that the move to /home can be seen afterwards.
    stack.router->go(QStringLiteral("/locations"));
    QCOMPARE(stack.router->location(), QStringLiteral("/locations"));
    // Taken after connectVpn, so that the first connection's request is not counted as a restart.
    const int builds = stack.builder->calls;
    QVERIFY(screen.toggle(8));
    // The gateway rows move while the group opens, so the click has to wait until they are in
    // their final place.
    QVERIFY(screen.settled(8));
    QVERIFY(screen.click(findIn(screen.group(8), "gatewayRow1")));
    QTRY_COMPARE(stack.builder->calls, builds + 1);
    QCOMPARE(stack.router->location(), QStringLiteral("/home"));
    QCOMPARE(stack.router->branch(), 0);
    QCOMPARE(stack.savedChoice(), QStringLiteral("8/nl-2"));
    QTRY_VERIFY(findIn(findIn(screen.group(8), "gatewayRow1"), "gatewayCheck")->isVisible());
    screen.render(QStringLiteral("locations-gateway-picked.png"));
    QCOMPARE(screen.group(8)->property("selected").toBool(), true);
    QCOMPARE(screen.find("bestServerRow")->property("selected").toBool(), false);
    QCOMPARE(screen.toast(), QString());

    // The restarted tunnel is up; Space on the focused best-server row picks
    // that row and restarts again.
    stack.engine->emitState(VpnZorudirionState::connected);
    QTRY_COMPARE(stack.controller->state(), VpnZorudirionState::connected);
    screen.find("bestServerRow")->forceActiveFocus();
    // The key goes to the window, which passes it to the item with active focus; the forced focus
    // above decides which row is picked.
    QTest::keyClick(screen.fixture.window(), Qt::Key_Space);
    QTRY_COMPARE(stack.savedChoice(), QStringLiteral("1"));
    QTRY_COMPARE(stack.builder->calls, builds + 2);
}

void TestLocationsScreen::aFailedRestartRestoresTheEarlierChoice()
{
    // In the shell: the page stays alive on its branch while home shows.
    LocationsStack stack(false);
    ScreenUnderTest screen(stack, kShell);
    QVERIFY(screen.root);
    stack.router->go(QStringLiteral("/locations"));
    QTRY_VERIFY(screen.group(7));
    QVERIFY(screen.find(sel::locations::locationsScreen)->isVisible());
    QVERIFY(screen.click(screen.group(7))); // while disconnected: stored, no restart
    QCOMPARE(stack.savedChoice(), QStringLiteral("7"));
    QCOMPARE(stack.builder->calls, 0);
    stack.connectVpn();

    stack.builder->outcomes = {QStringLiteral("fail")};
    stack.router->go(QStringLiteral("/locations"));
    QVERIFY(screen.click(QStringLiteral("bridgeRow9")));
    // The toast comes at the end of the failed restart, so waiting for it lets the checks of the
    // restored choice below be made at once.
    QTRY_COMPARE(screen.toast(), QStringLiteral("Could not start the VPN"));
    QCOMPARE(stack.savedChoice(), QStringLiteral("7"));
    QCOMPARE(stack.router->location(), QStringLiteral("/home"));
    // The page is still found but no longer visible. Its selection can therefore be checked below
    // while home is on screen.
    QCOMPARE(screen.find(sel::locations::locationsScreen)->isVisible(), false);
    QTRY_COMPARE(screen.group(7)->property("selected").toBool(), true);
    QCOMPARE(screen.find("bridgeRow9")->property("selected").toBool(), false);
    QCOMPARE(screen.find(sel::kit::toastHost)->property("showing").toBool(), true);
    // Shown for the failure time of 4 s.
    int shownFor = 0;
    // The toast's timer is not a visual item, so it is found among the QObject children and
    // recognised by its class name. If none is found shownFor stays 0 and the comparison fails.
    for (QObject *child : screen.find(sel::kit::toastHost)->children()) {
        if (QByteArray(child->metaObject()->className()).contains("Timer"))
            shownFor = child->property("interval").toInt();
    }
    QCOMPARE(shownFor, 4000);
}

void TestLocationsScreen::firstLoadFailureOffersRetry()
{
    LocationsStack stack(false);
    // Queued before the screen is built, since building it starts the first load. The retry then
    // gets the backend's usual list.
    stack.backend.enqueue(QLatin1String(kListPath), fakes::ScriptedReply::withStatus(503));
    ScreenUnderTest screen(stack);
    QVERIFY(screen.root);
    QTRY_VERIFY(screen.find("locationsRetry")->isVisible());
    QCOMPARE(screen.find("listLoadingIndicator")->isVisible(), false);
    QCOMPARE(screen.toast(), QStringLiteral("Server error, try again later"));
    QVERIFY(screen.click(QStringLiteral("locationsRetry")));
    QTRY_VERIFY(screen.find("bestServerRow"));
    QCOMPARE(screen.find("locationsRetry")->isVisible(), false);
}

// A list with no location at all: the empty-list panel, whose button loads
// the list again.
void TestLocationsScreen::anEmptyListSaysSoAndLoadsAgain()
{
    LocationsStack stack(false);
    // An empty list in a valid envelope is a successful load, so the screen has to show the empty
    // panel and not the retry of a failed one.
    stack.backend.enqueue(QLatin1String(kListPath), fakes::ScriptedReply::envelope("[]"));
    ScreenUnderTest screen(stack);
    QVERIFY(screen.root);
    // The condition is evaluated again until it holds, and the panel may not exist on the first
    // tries, so the null check must come before isVisible.
    QTRY_VERIFY(screen.find(QStringLiteral("locationsEmpty"))
                && screen.find(QStringLiteral("locationsEmpty"))->isVisible());
    QQuickItem *panel = screen.find(QStringLiteral("locationsEmpty"));
    QCOMPARE(panel->property("title").toString(), QStringLiteral("No locations"));
    QCOMPARE(panel->property("message").toString(), QStringLiteral("The list of locations is empty. Load it again."));
    QQuickItem *reload = findIn(panel, QStringLiteral("emptyStateAction"));
    QVERIFY(reload && reload->isVisible());
    QCOMPARE(reload->property("label").toString(), QStringLiteral("Refresh the list"));
    screen.render(QStringLiteral("locations-empty.png"));

    QVERIFY(screen.click(QStringLiteral("emptyStateAction")));
    QTRY_VERIFY(screen.find(QStringLiteral("bestServerRow")));
    QCOMPARE(screen.find(QStringLiteral("locationsEmpty"))->isVisible(), false);
}

NORVA_TEST_MAIN(TestLocationsScreen)
#include "tst_locations_screen.moc"
