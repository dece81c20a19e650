// Server locations: the strict list parse, the best-server rule, the stored
// choice and its resolution against the current list.

#include "backend/access_key_store.h"
#include "backend/endpoints.h"
#include "backend/failures.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "engine/server_locations.h"
#include "fakes/memory_secure_store.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_api_client.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;
using namespace std::chrono_literals;

namespace {

// For literals in the tests; malformed text makes the JSON library throw, which fails the calling
// test.
OrderedJson parse(const char *text)
{
    return OrderedJson::parse(text);
}

// A list entry with every required member; `patch` is merged over it.
OrderedJson entry(qint64 id, const char *shortname, OrderedJson gateways = OrderedJson::array())
{
    // Id 5 gives the name "Location 5" and an icon address ending in 5.png. The members emoji,
    // hide_gateways and meta are left out, so each list built from plain entries also shows that
    // they may be absent.
    return OrderedJson{{"id", id},
                       {"name", "Location " + std::to_string(id)},
                       {"shortname", shortname},
                       {"icon_url", "https://cdn.example/flags/" + std::to_string(id) + ".png"},
                       {"gateways", std::move(gateways)},
                       {"is_best", false}};
}

// The address is derived from the name: "nl-1" gets "nl-1.gw.example". The inner braces hold pairs
// that start with a string, which the JSON library turns into an object.
OrderedJson gateways(std::initializer_list<const char *> names)
{
    OrderedJson list = OrderedJson::array();
    for (const char *name : names)
        list.push_back({{"name", name}, {"address", std::string(name) + ".gw.example"}});
    return list;
}

// Location ids 5 (two gateways), 7 ("BST", gateway "de-1") and 9 ("BST").
ServerLocationList sampleList()
{
    // The first location is not a "BST" one and two later ones are, so picking the first entry
    // (5), the first "BST" (7) or the last "BST" (9) gives three different answers. The tests rely
    // on these positions and ids.
    OrderedJson list = OrderedJson::array();
    list.push_back(entry(5, "NL", gateways({"nl-1", "nl-2"})));
    list.push_back(entry(7, "BST", gateways({"de-1"})));
    list.push_back(entry(9, "BST"));
    return parseLocationList(list);
}

// "5/nl-2", "7", or "none": a selection in a table cell.
QString describe(const std::optional<SelectedServer> &selection)
{
    // Turns a selection into short text, so tables can hold expected values as strings and a
    // failed comparison prints something readable.
    if (!selection)
        return QStringLiteral("none");
    QString text = QString::number(selection->location.id);
    if (selection->gateway)
        text += u'/' + selection->gateway->name;
    return text;
}

// A null QString means that nothing is stored and the key is left out; an empty but non-null
// string would be stored as a value. The preferences file lies in `dir`, so the caller keeps the
// directory alive as long as the store.
std::shared_ptr<SettingsStore> storeIn(const QTemporaryDir &dir, const QString &stored)
{
    OrderedJson values = OrderedJson::object();
    if (!stored.isNull())
        values[kSelectedServerKey] = stored.toStdString();
    return std::make_shared<SettingsStore>(
        std::make_shared<JsonFilePreferences>(dir.filePath(QStringLiteral("settings.json"))), values);
}

} // namespace

// Follows a server list from JSON to the selection the app uses. The first slots cover parsing,
// the next ones the pure functions resolveSavedServer() and effectiveSelection(), and the last
// ones the same rules through a ProviderContainer, with a scripted backend or an overridden list.
// The stored choice and the effective one are checked separately, since a choice that no longer
// fits the list gives way to a default without being erased.
class TestServerLocations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseRejectsAnyEntryOfTheWrongShape_data()
    {
        // Each row damages one member of an otherwise valid entry, so a refusal can be traced to
        // that member.
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value"); // JSON text; "absent" removes the member
        QTest::newRow("id missing") << "id"
                                    << "absent";
        QTest::newRow("id text") << "id"
                                 << "\"7\"";
        // Valid JSON and a number, but far beyond what a 64-bit id can hold, so a check of the
        // type alone would not refuse it.
        QTest::newRow("id too large") << "id"
                                      << "1e300";
        QTest::newRow("name null") << "name"
                                   << "null";
        QTest::newRow("shortname number") << "shortname"
                                          << "1";
        QTest::newRow("icon_url missing") << "icon_url"
                                          << "absent";
        QTest::newRow("gateways missing") << "gateways"
                                          << "absent";
        QTest::newRow("gateways object") << "gateways"
                                         << "{}";
        QTest::newRow("gateway not an object") << "gateways"
                                               << "[\"de-1\"]";
        QTest::newRow("gateway without address") << "gateways"
                                                 << "[{\"name\":\"de-1\"}]";
        QTest::newRow("gateway address null") << "gateways"
                                              << "[{\"name\":\"de-1\",\"address\":null}]";
        // is_best has to be a real boolean even though its value does not influence the choice.
        // Null is refused here, while hide_gateways may be null.
        QTest::newRow("is_best null") << "is_best"
                                      << "null";
        QTest::newRow("is_best text") << "is_best"
                                      << "\"true\"";
        // From here on the members are optional: they may be absent or null, but a value of the
        // wrong type still counts as a malformed entry.
        QTest::newRow("emoji number") << "emoji"
                                      << "1";
        QTest::newRow("hide_gateways text") << "hide_gateways"
                                            << "\"no\"";
        QTest::newRow("meta list") << "meta"
                                   << "[]";
        QTest::newRow("meta network_type number") << "meta"
                                                  << "{\"network_type\":4}";
    }
    void parseRejectsAnyEntryOfTheWrongShape()
    {
        QFETCH(QString, member);
        QFETCH(QString, value);
        // Starts from a valid entry, then removes the member or assigns the damaged value. For
        // emoji, hide_gateways and meta, which entry() leaves out, the assignment adds the member.
        OrderedJson bad = entry(3, "FR", gateways({"fr-1"}));
        if (value == "absent")
            bad.erase(member.toStdString());
        else
            bad[member.toStdString()] = OrderedJson::parse(value.toStdString());
        // One bad entry fails the whole list, wherever it stands.
        const OrderedJson list = OrderedJson::array({entry(1, "BST"), bad});
        // The valid entry stands before the bad one, so a parser that returned what it had read so
        // far would not throw and would fail here.
        QVERIFY_THROWS_EXCEPTION(LocationFormatError, parseLocationList(list));
    }

    void parseReadsTheRecords()
    {
        // An object at the top level is a format error, while an empty array is a valid list
        // without locations.
        QVERIFY_THROWS_EXCEPTION(LocationFormatError, parseLocationList(parse("{\"id\":1}")));
        QVERIFY(parseLocationList(parse("[]")).isEmpty());

        OrderedJson full = entry(12, "DE", gateways({"de-1", "de-2"}));
        // A whole number written as a floating-point value is accepted; 12.0 is read as id 12.
        full["id"] = 12.0;
        full["is_best"] = true; // ignored: the short name decides
        full["emoji"] = "🇩🇪";
        full["hide_gateways"] = true;
        full["meta"] = {{"network_type", "wired"}};
        // Null in the three optional members must act like absence: emoji becomes nullopt and
        // hideGateways false, as checked below.
        OrderedJson bestByName = entry(13, "BST");
        bestByName["emoji"] = nullptr;
        bestByName["hide_gateways"] = nullptr;
        bestByName["meta"] = nullptr;
        const ServerLocationList list = parseLocationList(OrderedJson::array({full, bestByName, entry(14, "bst")}));

        QCOMPARE(list.size(), 3);
        const ServerLocation &de = list.at(0);
        QCOMPARE(de.id, 12);
        QCOMPARE(de.name, QStringLiteral("Location 12"));
        QCOMPARE(de.iconUrl, QStringLiteral("https://cdn.example/flags/12.png"));
        QCOMPARE(de.emoji, std::optional<QString>(QStringLiteral("🇩🇪")));
        QCOMPARE(de.isBest, false);
        QCOMPARE(de.hideGateways, true);
        // This entry carries the network_type "wired" and must end up with the high signal level.
        QVERIFY(de.signalLevel == NorvaSignalLevel::high);
        // Order matters in this comparison: gateways keep the sequence of the JSON array.
        QCOMPARE(de.gateways, (QList<Gateway>{{"de-1", "de-1.gw.example"}, {"de-2", "de-2.gw.example"}}));
        QCOMPARE(list.at(1).isBest, true);
        QCOMPARE(list.at(1).hideGateways, false);
        QCOMPARE(list.at(1).emoji, std::nullopt);
        QCOMPARE(list.at(2).isBest, false); // case-sensitive
    }

    void dtoWritesItsKeysInOrderWithNulls()
    {
        // The input has its keys in another order, an id of 4.0, an empty meta object, and neither
        // emoji nor hide_gateways. Writing it back must restore the fixed order, print the id as 4
        // and spell out the missing values as null, also inside meta.
        OrderedJson json = parse(
            "{\"meta\":{},\"gateways\":[{\"address\":\"a.example\",\"name\":\"g\"}],"
            "\"is_best\":true,\"icon_url\":\"i\",\"shortname\":\"BST\",\"name\":\"n\",\"id\":4.0}");
        const LocationDto dto = LocationDto::fromJson(json);
        QCOMPARE(QString::fromStdString(dto.toJson().dump()),
                 QStringLiteral("{\"id\":4,\"name\":\"n\",\"shortname\":\"BST\",\"icon_url\":\"i\","
                                "\"gateways\":[{\"name\":\"g\",\"address\":\"a.example\"}],\"is_best\":true,"
                                "\"emoji\":null,\"hide_gateways\":null,\"meta\":{\"network_type\":null}}"));
        // The written form holds explicit nulls where the input had gaps, so this also shows that
        // both read back to the same record.
        QCOMPARE(LocationDto::fromJson(dto.toJson()), dto);
    }

    void selection_data()
    {
        // `saved` is what resolveSavedServer() finds for the stored text, and `effective` is what
        // effectiveSelection() makes of that. They differ where the stored choice cannot be used
        // and the default, location 7, steps in.
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<bool>("haveList");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("effective");
        QTest::newRow("nothing stored: first BST location") << QString() << true << "none"
                                                            << "7";
        // Without a list neither the stored id nor the default can be resolved, so both columns
        // are none.
        QTest::newRow("no list yet") << "{\"locationId\":5}" << false << "none"
                                     << "none";
        QTest::newRow("location and gateway") << "{\"locationId\":5,\"gatewayName\":\"nl-2\"}" << true << "5/nl-2"
                                              << "5/nl-2";
        QTest::newRow("location alone") << "{\"locationId\":9}" << true << "9"
                                        << "9";
        // A missing gateway does not discard the location: 5 stays selected, just without a
        // gateway. The next row shows that the name is looked up within the chosen location and
        // not across the list, where "de-1" does exist under 7.
        QTest::newRow("gateway left the location") << "{\"locationId\":5,\"gatewayName\":\"nl-9\"}" << true << "5"
                                                   << "5";
        QTest::newRow("gateway name of another location")
            << "{\"locationId\":5,\"gatewayName\":\"de-1\"}" << true << "5"
            << "5";
        // Once the location is gone, its gateway name has no meaning either, and the choice falls
        // back to the first "BST" entry.
        QTest::newRow("location left the list") << "{\"locationId\":77,\"gatewayName\":\"x\"}" << true << "none"
                                                << "7";
        // Unreadable text, and JSON that is not an object, count as no choice and do not raise an
        // error.
        QTest::newRow("not JSON") << "{locationId:5" << true << "none"
                                  << "7";
        QTest::newRow("a JSON list") << "[5]" << true << "none"
                                     << "7";
        QTest::newRow("no locationId") << "{\"gatewayName\":\"nl-1\"}" << true << "none"
                                       << "7";
        QTest::newRow("locationId null") << "{\"locationId\":null}" << true << "none"
                                         << "7";
        QTest::newRow("locationId text") << "{\"locationId\":\"5\"}" << true << "none"
                                         << "7";
        // A gateway name of the wrong type is ignored, while a locationId of the wrong type, as in
        // the rows above, voids the whole choice.
        QTest::newRow("gatewayName not a text") << "{\"locationId\":5,\"gatewayName\":2}" << true << "5"
                                                << "5";
    }
    void selection()
    {
        QFETCH(QString, stored);
        QFETCH(bool, haveList);
        QFETCH(QString, saved);
        QFETCH(QString, effective);
        const ServerLocationList list = sampleList();
        QTemporaryDir dir;
        auto store = storeIn(dir, stored);
        // The store turns the saved text into a map first, so the malformed rows also pass through
        // readJsonMap(). A null list pointer stands for a list that has not arrived, which is
        // different from an empty list.
        const auto resolved = resolveSavedServer(store->readJsonMap(kSelectedServerKey), haveList ? &list : nullptr);
        QCOMPARE(describe(resolved), saved);
        QCOMPARE(describe(effectiveSelection(haveList ? &list : nullptr, resolved)), effective);
    }

    void bestServerDefault_data()
    {
        QTest::addColumn<QStringList>("shortnames");
        QTest::addColumn<QString>("effective");
        QTest::newRow("empty list") << QStringList() << "none";
        // Ids in this test are positions in the name list, so "0" is the first entry, not a
        // missing value.
        QTest::newRow("no BST: the first") << QStringList{"NL", "DE"} << "0";
        QTest::newRow("two BST: the first of them") << QStringList{"NL", "BST", "BST"} << "1";
    }
    void bestServerDefault()
    {
        QFETCH(QStringList, shortnames);
        QFETCH(QString, effective);
        OrderedJson json = OrderedJson::array();
        // The flag is set to the opposite of the name rule. For NL, BST, BST it is true at 0 and
        // false at 1 and 2, so a choice by flag would give 0 where 1 is expected.
        for (int i = 0; i < shortnames.size(); ++i) {
            OrderedJson e = entry(i, shortnames.at(i).toUtf8().constData());
            e["is_best"] = shortnames.at(i) != "BST"; // the flag plays no part
            json.push_back(e);
        }
        const ServerLocationList list = parseLocationList(json);
        QCOMPARE(describe(effectiveSelection(&list, std::nullopt)), effective);
    }

    void theListComesFromTheBackend_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("payload");
        // One text column serves both outcomes: ids joined by commas, or the message of the thrown
        // failure. An empty text therefore means a successful load of an empty list.
        QTest::addColumn<QString>("expected"); // the ids, or the failure's message
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("signedIn");
        const QByteArray good = QByteArray::fromStdString(
            OrderedJson::array({entry(5, "NL", gateways({"nl-1"})), entry(7, "BST")}).dump());
        // The gateways member becomes a text, so the second entry is malformed and the valid
        // location 5 before it must not get through.
        OrderedJson badEntry = entry(8, "FR");
        badEntry["gateways"] = "fr-1";
        const QByteArray bad = QByteArray::fromStdString(OrderedJson::array({entry(5, "NL"), badEntry}).dump());
        QTest::newRow("a list") << 200 << good << "5,7"
                                << "7" << true;
        QTest::newRow("an empty list") << 200 << QByteArray("[]") << ""
                                       << "none" << true;
        // The test body looks for "wrong shape" in this row's name to expect the logged warning;
        // renaming the row breaks that link.
        QTest::newRow("one entry of the wrong shape") << 200 << bad << "Something went wrong"
                                                      << "none" << true;
        QTest::newRow("not a list") << 200 << QByteArray("{\"id\":5}") << "Something went wrong"
                                    << "none" << true;
        QTest::newRow("server error") << 500 << QByteArray("null") << "Server error"
                                      << "none" << true;
        // Without a key the backend would refuse the list: it is not asked.
        QTest::newRow("signed out") << 200 << good << "Auth error (401)"
                                    << "none" << false;
    }
    void theListComesFromTheBackend()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, payload);
        QFETCH(QString, expected);
        QFETCH(QString, selection);
        QFETCH(bool, signedIn);
        fakes::ScriptedHttpServer server;
        // The payload is wrapped in the backend's reply envelope first; the status is then set
        // separately, so the 500 row differs in both status and body.
        fakes::ScriptedReply reply = fakes::ScriptedReply::envelope(payload);
        reply.status = status;
        server.route(QStringLiteral("/api/v1/public/connection/list"), reply);
        QTemporaryDir dir;
        // The container gets an empty settings store, an API client that talks to the scripted
        // server, and a key store that starts with or without a key. It is declared after the
        // server and the directory, so it is destroyed before them.
        ProviderContainer container({
            settingsStoreProvider.overrideWithValue(storeIn(dir, QString())),
            connectionApiProvider.overrideWithValue(ZorudirionApi(fakes::testApiClientFor(server))),
            accessKeyStoreProvider.overrideWithValue(std::make_shared<AccessKeyStore>(
                std::make_shared<fakes::MemorySecureStore>(),
                signedIn ? std::optional<QString>(QStringLiteral("key-1")) : std::nullopt)),
        });
        // Must be registered before the load runs. Qt Test also fails the test if the announced
        // warning never comes, so it is set up just for the row that produces it. A pattern is
        // used because the rest of the message is left open.
        if (QByteArray(QTest::currentDataTag()).contains("wrong shape"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^location list refused: location list: "));
        QString outcome;
        // Success and failure both end in `outcome`. A failure that is not an AppFailure is not
        // caught here and fails the test.
        try {
            QStringList ids;
            for (const ServerLocation &location : test::runTask(awaitFuture(container, locationsProvider)))
                ids.append(QString::number(location.id));
            outcome = ids.join(',');
        } catch (const AppFailure &failure) {
            outcome = failure.message();
        }
        QCOMPARE(outcome, expected);
        // With nothing stored this shows the default: 7 for the good list, and none after a
        // failure or for an empty list.
        QCOMPARE(describe(container.read(selectedServerProvider)), selection);
        // Zero requests while signed out shows that the 401 arises before anything is sent.
        // Exactly one otherwise also shows that a server error is not retried during the load.
        QCOMPARE(server.requests().size(), signedIn ? 1 : 0);
    }

    void providersFollowTheListAndThePick()
    {
        QTemporaryDir dir;
        auto store = storeIn(dir, QStringLiteral("{\"locationId\":77}"));
        // Holds the first load open until the test completes it, so the state before any list
        // exists can be observed without timing. It and `loads` are captured by reference, so they
        // are declared before the container.
        SharedCompletion<ServerLocationList> firstLoad;
        int loads = 0;
        ProviderContainer container({
            settingsStoreProvider.overrideWithValue(store),
            locationsProvider.overrideWith([&](Ref) -> QCoro::Task<ServerLocationList> {
                ++loads;
                if (loads == 1)
                    return firstLoad.wait();
                // The reload: location 5 is gone.
                return [](ServerLocationList list) -> QCoro::Task<ServerLocationList> {
                    // The list is a parameter, not a capture: a coroutine keeps its parameters in
                    // its own frame, whereas captures would die with the temporary lambda at the
                    // first suspension. The delay keeps the reload pending long enough to check
                    // the old selection.
                    co_await delay(1ms);
                    list.removeFirst();
                    co_return list;
                }(sampleList());
            }),
        });
        std::optional<SelectedServer> seen;
        auto subscription = container.listen(
            selectedServerProvider, [&](const std::optional<SelectedServer> &s) { seen = s; }, true);
        // While the first load runs there is no list: no selection.
        QCOMPARE(describe(seen), "none");

        firstLoad.complete(sampleList());
        QTRY_COMPARE(describe(seen), "7"); // stored 77 has left: the default
        // Falling back to the default leaves the stored text alone, so the choice of 77 could
        // apply again if that location came back.
        QCOMPARE(store->getString(kSelectedServerKey), std::optional<QString>("{\"locationId\":77}"));

        SelectedServerNotifier *saved = container.read(savedServerProvider);
        // A copy taken before the refresh. It keeps the original order 5, 7, 9, so list.at(2)
        // still means location 9 after the provider's own list has lost its first entry.
        const ServerLocationList list = container.read(locationsProvider).value();
        // The selection and the stored text are compared right after the call without running the
        // event loop, so a pick has to take effect at once.
        saved->selectServer(list.at(0), list.at(0).gateways.at(1));
        QCOMPARE(describe(seen), "5/nl-2");
        QCOMPARE(store->getString(kSelectedServerKey),
                 std::optional<QString>("{\"locationId\":5,\"gatewayName\":\"nl-2\"}"));
        // Picking without a gateway drops the gatewayName key altogether; neither null nor the
        // earlier "nl-2" may remain.
        saved->selectServer(list.at(2));
        QCOMPARE(store->getString(kSelectedServerKey), std::optional<QString>("{\"locationId\":9}"));
        // Puts location 5 back as the stored choice, because that is the one the reload removes.
        saved->selectServer(list.at(0));
        QCOMPARE(describe(seen), "5");

        // A refresh keeps the old list until the new one is there; then the
        // stored choice (location 5) has left, and the default takes over.
        container.invalidate(locationsProvider);
        // Checked before the event loop runs again, while the reload is still waiting. The next
        // line lets events run until the list of 7 and 9 has arrived.
        QCOMPARE(describe(seen), "5");
        QTRY_COMPARE(describe(seen), "7");
        QCOMPARE(loads, 2);
        // Location 5 is still the last pick, but it no longer resolves against the new list, so it
        // does not count as a selection.
        QCOMPARE(saved->hasSelection(), false);

        saved->selectServer(list.at(2));
        QCOMPARE(describe(seen), "9");
        // Clearing removes the key from the store instead of writing an empty value, and the
        // default 7 takes over from the pick of 9 at once.
        saved->clearSelectedServer();
        QCOMPARE(store->getString(kSelectedServerKey), std::nullopt);
        QCOMPARE(describe(seen), "7");
    }

    // A list asked for while signed out is refused by the backend; each
    // sign-in loads it again, a sign-out does not.
    void everySignInLoadsTheListAgain()
    {
        QTemporaryDir dir;
        // Starts without a key, so the first load plays the refused request of a signed-out user.
        auto keys = std::make_shared<AccessKeyStore>(std::make_shared<fakes::MemorySecureStore>(), std::nullopt);
        int loads = 0;
        ProviderContainer container({
            settingsStoreProvider.overrideWithValue(storeIn(dir, QString())),
            accessKeyStoreProvider.overrideWithValue(keys),
            locationsProvider.overrideWith([&](Ref ref) -> QCoro::Task<ServerLocationList> {
                // The count decides the outcome: at 1 the flag `loads > 1` is false and the load
                // throws a 401, later loads return the sample list. The flag is computed before
                // the coroutine starts and passed by value, so a later increment cannot change a
                // load already under way.
                ++loads;
                // The container owns the wait: a test that ends first leaves no timer behind.
                return [](bool signedIn, QCoro::Task<> pause) -> QCoro::Task<ServerLocationList> {
                    co_await std::move(pause);
                    if (!signedIn)
                        throw AuthFailure(401);
                    co_return sampleList();
                }(loads > 1, ref.container().tasks().delay(1ms));
            }),
        });
        // The callback is empty because the value does not matter here; listening brings the
        // provider to life, and the reloads are seen through `loads` and `seen`.
        auto listener = container.listen(reloadLocationsOnSignInProvider, [](const std::shared_ptr<QObject> &) {});
        std::optional<SelectedServer> seen;
        auto subscription = container.listen(
            selectedServerProvider, [&](const std::optional<SelectedServer> &s) { seen = s; }, true);
        // Waits until the first load has failed before signing in, so the next load can be put
        // down to the sign-in alone.
        QTRY_VERIFY(container.read(locationsProvider).hasError());
        QCOMPARE(describe(seen), "none");

        test::runTask(keys->saveAccessKey(QStringLiteral("key-1")));
        QTRY_COMPARE(describe(seen), "7");
        QCOMPARE(loads, 2);
        // Events are flushed after the sign-out so that a reload it had queued would have run and
        // raised the count from 2 before the comparison.
        test::runTask(keys->signOut());
        test::flushEvents();
        QCOMPARE(loads, 2);
        // A second sign-in with a different key must bring the third load, which shows that the
        // reaction is not limited to the first one.
        test::runTask(keys->saveAccessKey(QStringLiteral("key-2")));
        QTRY_COMPARE(loads, 3);
    }
};

NORVA_TEST_GUILESS_MAIN(TestServerLocations)
#include "tst_server_locations.moc"
