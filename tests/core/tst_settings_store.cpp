// The settings store: typed reads, JSON maps, the file it keeps, failed and
// shared loads, and writes that fail.

#include "core/settings_store.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace norva;
using namespace std::chrono_literals;

namespace {

// A backend the test drives: loads wait for the test, saves can fail.
class ScriptedBackend : public PreferencesBackend {
public:
    QCoro::Task<OrderedJson> loadAll() override
    {
        ++loads;
        co_return co_await gate.wait();
    }
    QCoro::Task<> saveAll(OrderedJson values) override
    {
        ++saves;
        if (failSaves)
            throw std::runtime_error("disk full");
        saved = std::move(values);
        co_return;
    }

    SharedCompletion<OrderedJson> gate;
    int loads = 0;
    int saves = 0;
    bool failSaves = false;
    OrderedJson saved;
};

std::shared_ptr<SettingsStore> storeWith(OrderedJson values)
{
    return std::make_shared<SettingsStore>(std::make_shared<ScriptedBackend>(), std::move(values));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readJsonMapGivesNoneForAnythingButAnObject_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("present");
        QTest::newRow("array") << QStringLiteral("[1,2]") << false;
        QTest::newRow("not JSON") << QStringLiteral("{oops") << false;
        QTest::newRow("text") << QStringLiteral("\"x\"") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("object") << QStringLiteral("{\"b\":1,\"a\":{\"c\":2.0}}") << true;
    }
    void readJsonMapGivesNoneForAnythingButAnObject()
    {
        QFETCH(QString, stored);
        QFETCH(bool, present);
        auto store = storeWith(OrderedJson::object());
        QVERIFY(!store->readJsonMap(QStringLiteral("vpn_settings")));
        store->setString(QStringLiteral("vpn_settings"), stored);
        const auto map = store->readJsonMap(QStringLiteral("vpn_settings"));
        QCOMPARE(map.has_value(), present);
        if (present) // member order and number kinds survive
            QCOMPARE(QString::fromStdString(map->dump()), QStringLiteral("{\"b\":1,\"a\":{\"c\":2.0}}"));
    }

    void readJsonMapGivesNoneForAValueThatIsNoText()
    {
        // A hand-edited file may put a number or an object where a text belongs.
        auto store = storeWith({{"vpn_settings", 5}, {"split_tunnel", {{"enabled", true}}}});
        QVERIFY(!store->readJsonMap(QStringLiteral("vpn_settings")));
        QVERIFY(!store->readJsonMap(QStringLiteral("split_tunnel")));
    }

    void readStringMap()
    {
        auto store = storeWith(OrderedJson::object());
        QVERIFY(store->readStringMap(QStringLiteral("rule_set_paths")).isEmpty());

        store->setString(QStringLiteral("rule_set_paths"), QStringLiteral("{\"geo\":\"/x/geo.srs\"}"));
        QCOMPARE(store->readStringMap(QStringLiteral("rule_set_paths")).value(QStringLiteral("geo")),
                 QStringLiteral("/x/geo.srs"));

        store->setString(QStringLiteral("rule_set_paths"), QStringLiteral("not json"));
        QVERIFY_THROWS_EXCEPTION(std::exception, store->readStringMap(QStringLiteral("rule_set_paths")));
        store->setString(QStringLiteral("rule_set_paths"), QStringLiteral("{\"geo\":1}"));
        QVERIFY_THROWS_EXCEPTION(SettingsTypeError, store->readStringMap(QStringLiteral("rule_set_paths")));
        store->setString(QStringLiteral("rule_set_paths"), QStringLiteral("[]"));
        QVERIFY_THROWS_EXCEPTION(SettingsTypeError, store->readStringMap(QStringLiteral("rule_set_paths")));
    }

    void writesAreVisibleAtOnceAndTypesAreChecked()
    {
        auto store = storeWith(OrderedJson::object());
        store->setString(QStringLiteral("locale_override"), QStringLiteral("de"));
        QCOMPARE(store->getString(QStringLiteral("locale_override")), QStringLiteral("de"));
        store->remove(QStringLiteral("locale_override"));
        QCOMPARE(store->getString(QStringLiteral("locale_override")), std::nullopt);

        store->setInt(QStringLiteral("actualization_updated_at"), 1700000000123);
        QCOMPARE(store->getInt(QStringLiteral("actualization_updated_at")), 1700000000123);
        QVERIFY_THROWS_EXCEPTION(SettingsTypeError, store->getString(QStringLiteral("actualization_updated_at")));
        QCOMPARE(store->getInt(QStringLiteral("nothing")), std::nullopt);
        store->setString(QStringLiteral("text"), QStringLiteral("12"));
        QVERIFY_THROWS_EXCEPTION(SettingsTypeError, store->getInt(QStringLiteral("text")));
    }

    void writesInOneTurnAreSavedTogetherAndFailuresReported()
    {
        auto backend = std::make_shared<ScriptedBackend>();
        SettingsStore store(backend, OrderedJson::object());
        auto a = store.setString(QStringLiteral("a"), QStringLiteral("1"));
        auto b = store.setInt(QStringLiteral("b"), 2);
        QVERIFY(test::runTask(std::move(a)));
        QVERIFY(test::runTask(std::move(b)));
        QCOMPARE(backend->saves, 1);
        QCOMPARE(QString::fromStdString(backend->saved.dump()), QStringLiteral("{\"a\":\"1\",\"b\":2}"));

        backend->failSaves = true;
        QTest::ignoreMessage(QtWarningMsg, "settings write failed: disk full");
        QVERIFY(!test::runTask(store.setString(QStringLiteral("a"), QStringLiteral("3"))));
        // The memory copy keeps the change for the rest of the run.
        QCOMPARE(store.getString(QStringLiteral("a")), QStringLiteral("3"));
    }

    void roundTripThroughTheFileKeepsTypes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nested/settings.json"));
        {
            SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(path));
            auto store = test::runTask(loader.load());
            QVERIFY(!store->contains(QStringLiteral("selected_server")));
            store->setString(QStringLiteral("selected_server"), QStringLiteral("{\"id\":\"de\"}"));
            QVERIFY(test::runTask(store->setInt(QStringLiteral("actualization_updated_at"), 42)));
        }
        const auto document = OrderedJson::parse(readFile(path).toStdString());
        QCOMPARE(document["format"].get<int>(), 1);
        QVERIFY(document["values"]["actualization_updated_at"].is_number_integer());

        SettingsStoreLoader fresh(std::make_shared<JsonFilePreferences>(path));
        auto store = test::runTask(fresh.load());
        QCOMPARE(store->getInt(QStringLiteral("actualization_updated_at")), 42);
        QCOMPARE(store->getString(QStringLiteral("selected_server")), QStringLiteral("{\"id\":\"de\"}"));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("nested"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("settings.json")}); // no temporary left behind
    }

    // settings.json is the user's alone, whatever the umask: the folders the
    // store makes are 0700 and the file 0600, also when an older file was
    // readable by others.
    void theFileAndItsFoldersArePrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shared/app/settings.json"));
        const mode_t previous = ::umask(0);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("shared"))));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("shared")), QFileDevice::Permissions(0x7755)));
        {
            SettingsStore store(std::make_shared<JsonFilePreferences>(path), OrderedJson::object());
            QVERIFY(test::runTask(store.setString(QStringLiteral("locale_override"), QStringLiteral("fr"))));
        }
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        const mode_t fileMode = status.st_mode & 07777;
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(QStringLiteral("shared/app"))).constData(), &status), 0);
        const mode_t folderMode = status.st_mode & 07777;
        // An older file readable by everyone becomes private at the next save.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6644)));
        {
            SettingsStore store(std::make_shared<JsonFilePreferences>(path), OrderedJson::object());
            QVERIFY(test::runTask(store.setString(QStringLiteral("locale_override"), QStringLiteral("de"))));
        }
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        const mode_t rewrittenMode = status.st_mode & 07777;
        ::umask(previous);
        QCOMPARE(fileMode, mode_t(0600));
        QCOMPARE(folderMode, mode_t(0700));
        QCOMPARE(rewrittenMode, mode_t(0600));
        // A folder that was there before and is not the store's own is left alone.
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("shared"))).permissions(), QFileDevice::Permissions(0x7755));
    }

    void changeMadeJustBeforeExitIsSaved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        {
            SettingsStore store(std::make_shared<JsonFilePreferences>(path), OrderedJson::object());
            store.setString(QStringLiteral("locale_override"), QStringLiteral("fr"));
        } // destroyed before the event loop ran the save
        QVERIFY(readFile(path).contains("\"locale_override\": \"fr\""));
    }

    void damagedFileIsKeptAsideAndTheStoreStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"format\":1,\"values\":{\"a\":");
        QTest::newRow("no values") << QByteArray("{\"format\":1}");
        QTest::newRow("array") << QByteArray("[]");
    }
    void damagedFileIsKeptAsideAndTheStoreStartsEmpty()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        writeFile(path, content);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("settings file is damaged")));
        SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(path));
        auto store = test::runTask(loader.load());
        QVERIFY(!store->contains(QStringLiteral("a")));
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("settings.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(dir.filePath(aside.first())), content);
    }

    void unreadableFileFailsWithAClearError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(path));
        try {
            test::runTask(loader.load());
            QFAIL("no error");
        } catch (const SettingsLoadError &e) {
            QVERIFY(QString::fromUtf8(e.what()).startsWith(QStringLiteral("cannot read settings file")));
        }
    }

    void concurrentLoadsShareOneAndFailedLoadsAreForgotten()
    {
        auto backend = std::make_shared<ScriptedBackend>();
        SettingsStoreLoader loader(backend);
        auto first = loader.load();
        auto second = loader.load();
        QCOMPARE(backend->loads, 1);
        backend->gate.fail(std::make_exception_ptr(SettingsLoadError("locked")));
        QVERIFY_THROWS_EXCEPTION(SettingsLoadError, test::runTask(std::move(first)));
        QVERIFY_THROWS_EXCEPTION(SettingsLoadError, test::runTask(std::move(second)));

        backend->gate = SharedCompletion<OrderedJson>();
        auto third = loader.load();
        auto fourth = loader.load();
        QCOMPARE(backend->loads, 2);
        OrderedJson values = OrderedJson::object();
        values["locale_override"] = "ru";
        backend->gate.complete(values);
        auto store = test::runTask(std::move(third));
        QCOMPARE(test::runTask(std::move(fourth)), store);
        QCOMPARE(test::runTask(loader.load()), store); // loaded once, kept
        QCOMPARE(backend->loads, 2);
        QCOMPARE(store->getString(QStringLiteral("locale_override")), QStringLiteral("ru"));
    }
};

NORVA_TEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
