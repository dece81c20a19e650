// The settings store: typed reads, JSON maps, the file it keeps, failed and
// shared loads, and writes that fail; types, defaults and sensitivity taken
// from the declarations.

#include "core/app_logger.h"
#include "core/bounded_json.h"
#include "core/device_id.h"
#include "core/l10n/l10n.h"
#include "core/redactor.h"
#include "core/settings_store.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>

using namespace norva;
using namespace std::chrono_literals;

namespace {

// A backend the test drives: loads wait for the test, saves can fail.
class ScriptedBackend : public PreferencesBackend {
public:
    // The load is counted before the wait, so a test can see that it has begun while it is still
    // held up. Whatever the gate is given decides the outcome: values are returned, an exception
    // is thrown to the caller.
    QCoro::Task<OrderedJson> loadAll() override
    {
        ++loads;
        co_return co_await gate.wait();
    }
    // Counts attempts, not successes: a save that fails raises saves as well but leaves saved at
    // the last values that went through.
    QCoro::Task<> saveAll(OrderedJson values) override
    {
        ++saves;
        if (failSaves)
            throw std::runtime_error("disk full");
        saved = std::move(values);
        co_return;
    }

    // Loads that wait on the same gate share its outcome. For another round with a different
    // outcome, the test puts a new gate here.
    SharedCompletion<OrderedJson> gate;
    int loads = 0;
    int saves = 0;
    bool failSaves = false;
    OrderedJson saved;
};

// Builds a store straight from the values, without a loader and without the gate. The backend
// stays out of the test's reach, so this suits tests that look only at what the store holds in
// memory.
std::shared_ptr<SettingsStore> storeWith(OrderedJson values)
{
    return std::make_shared<SettingsStore>(std::make_shared<ScriptedBackend>(), std::move(values));
}

// A file that cannot be opened gives an empty array, so a comparison with the expected content
// fails in the ordinary way.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY returns from the enclosing function when it fails, which is possible only because
    // this helper returns void. The file is closed, and its content written out, when the QFile
    // leaves scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Settings of the tests' own, one of each type.
constexpr TextSetting kGreeting{"greeting", "a text", "no greeting"};
// Neither of these two is listed in settings_keys, so settings_keys::find() does not know them,
// yet the typed reads and writes accept them like the client's own.
constexpr IntegerSetting kCount{"count", "an integer", "no count"};

// A text setting reads and writes texts only, an integer setting integers
// only: anything else does not compile.
template<typename Key>
concept ReadableAsText = requires(const SettingsStore &store, const Key &key)
{
    // The store is const here, so the concept also demands that reading works through a const
    // reference.
    store.getString(key);
};
template<typename Key>
concept ReadableAsInteger = requires(const SettingsStore &store, const Key &key)
{
    store.getInt(key);
};
template<typename Key>
concept WritableAsText = requires(SettingsStore &store, const Key &key)
{
    store.setString(key, QString());
};
template<typename Key>
concept WritableAsInteger = requires(SettingsStore &store, const Key &key)
{
    // The argument is already a qint64, so the only thing left to decide whether this compiles is
    // the type of the key.
    store.setInt(key, qint64(1));
};
static_assert(ReadableAsText<TextSetting> && WritableAsText<TextSetting>);
// The negative half is what matters: an overload that took the common base type would make these
// expressions compile, and the build would stop here.
static_assert(!ReadableAsText<IntegerSetting> && !WritableAsText<IntegerSetting>);
static_assert(ReadableAsInteger<IntegerSetting> && WritableAsInteger<IntegerSetting>);
static_assert(!ReadableAsInteger<TextSetting> && !WritableAsInteger<TextSetting>);
// decltype of a constant includes its const, so the comparison has to name const IntegerSetting
// and not the bare type.
static_assert(std::is_same_v<decltype(settings_keys::actualizationUpdatedAt), const IntegerSetting>);
static_assert(std::is_same_v<decltype(settings_keys::deviceIdFallback), const TextSetting>);

// The warnings of the settings store raised while it lives.
class SettingsWarnings {
public:
    // A Qt message handler is a plain function without a place for an object, so the live instance
    // is reached through s_current. Only one may exist at a time, because a second would take over
    // the pointer and clear it when it ends.
    SettingsWarnings()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&SettingsWarnings::handle);
    }
    ~SettingsWarnings()
    {
        // The earlier handler is put back before the pointer is cleared, so no message arrives
        // here without a target.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Keeps only warnings of the "norva.core" category; the category may be null and is
        // checked before it is compared. Nothing is passed on to m_previous, so messages raised in
        // the meantime do not reach Qt Test's own handler.
        if (s_current && type == QtWarningMsg && context.category
            && QByteArray(context.category) == QByteArray("norva.core"))
            s_current->lines.append(text);
    }
    static inline SettingsWarnings *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// A settings file of exactly `size` bytes (at least its frame's) that holds
// one text setting "a".
QByteArray settingsFileOfSize(qint64 size)
{
    const QByteArray head = "{\"format\":1,\"values\":{\"a\":\"";
    const QByteArray tail = "\"}}";
    // The frame takes 30 bytes, 27 before the text and 3 after it. A size of 100 therefore gets 70
    // fill characters, while any size below 30 gets none and yields the bare frame.
    const qint64 fill = std::max<qint64>(0, size - head.size() - tail.size());
    return head + QByteArray(fill, 'x') + tail;
}

// Text nested `depth` levels deep in arrays.
std::string nestedArrays(int depth)
{
    // Depth 2 gives "[[]]": the innermost array is empty and counts as a level.
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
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
        // The members are deliberately not in alphabetical order and one number is written 2.0, so
        // sorting or a change from fraction to integer would show in the dump below.
        QTest::newRow("object") << QStringLiteral("{\"b\":1,\"a\":{\"c\":2.0}}") << true;
    }
    void readJsonMapGivesNoneForAnythingButAnObject()
    {
        QFETCH(QString, stored);
        QFETCH(bool, present);
        auto store = storeWith(OrderedJson::object());
        QVERIFY(!store->readJsonMap(QStringLiteral("vpn_settings")));
        // The returned task is not awaited: the change is in memory when the call returns, and
        // that is all the read needs.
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
        // Reading as a map answers a value of the wrong kind with none and does not throw, unlike
        // getString() by name.
        QVERIFY(!store->readJsonMap(QStringLiteral("vpn_settings")));
        QVERIFY(!store->readJsonMap(QStringLiteral("split_tunnel")));
    }

    void readStringMap()
    {
        auto store = storeWith(OrderedJson::object());
        // A missing entry gives an empty map here, where readJsonMap() gives none, so a caller
        // cannot tell a missing entry from a stored "{}".
        QVERIFY(store->readStringMap(QStringLiteral("rule_set_paths")).isEmpty());

        store->setString(QStringLiteral("rule_set_paths"), QStringLiteral("{\"geo\":\"/x/geo.srs\"}"));
        QCOMPARE(store->readStringMap(QStringLiteral("rule_set_paths")).value(QStringLiteral("geo")),
                 QStringLiteral("/x/geo.srs"));

        store->setString(QStringLiteral("rule_set_paths"), QStringLiteral("not json"));
        // Text that is no JSON fails with whatever the parser throws, so only the base class is
        // asked for. The two cases below parse well but have the wrong shape, a member that is no
        // text and an array, and raise SettingsTypeError.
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

        // The number is too large for 32 bits, so a store that narrowed it on the way would not
        // give it back.
        store->setInt(QStringLiteral("actualization_updated_at"), 1700000000123);
        QCOMPARE(store->getInt(QStringLiteral("actualization_updated_at")), 1700000000123);
        // Reads by plain name are strict and throw on another type, even for a setting that is
        // declared. The reads that take a declaration give none instead.
        QVERIFY_THROWS_EXCEPTION(SettingsTypeError, store->getString(QStringLiteral("actualization_updated_at")));
        QCOMPARE(store->getInt(QStringLiteral("nothing")), std::nullopt);
        store->setString(QStringLiteral("text"), QStringLiteral("12"));
        // A text made of digits is not converted to a number.
        QVERIFY_THROWS_EXCEPTION(SettingsTypeError, store->getInt(QStringLiteral("text")));
    }

    // A stored value of another type than declared (a hand-edited file)
    // reads as absent and is reported once, without its content; the value
    // stays in the file until it is written.
    void aValueOfTheWrongTypeReadsAsAbsent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected"); // "<none>" for none
        QTest::addColumn<bool>("wrongType");
        const QString none = QStringLiteral("<none>");
        // In the file a value sits inside two objects, the document and its "values", so one
        // nested this deep brings the whole to kMaxJsonDepth.
        const QByteArray deep = QByteArray::fromStdString(nestedArrays(kMaxJsonDepth - 2));
        // 1 << 20 is 1048576 characters. The same value is used for both types, since its size
        // must matter neither to a matching read nor to the report about a wrong one.
        const QByteArray huge = '"' + QByteArray(1 << 20, 'x') + '"';
        QTest::newRow("text: an integer") << "greeting" << QByteArray("5") << none << true;
        // The marker "secret-value" is searched for in the warnings below, to make sure that they
        // do not quote what is stored.
        QTest::newRow("text: an object") << "greeting" << QByteArray("{\"a\":\"secret-value\"}") << none << true;
        QTest::newRow("text: null") << "greeting" << QByteArray("null") << none << true;
        QTest::newRow("text: nested arrays") << "greeting" << deep << none << true;
        QTest::newRow("text: a text") << "greeting" << QByteArray("\"hi\"") << "hi" << false;
        QTest::newRow("text: a huge text") << "greeting" << huge << QString(1 << 20, u'x') << false;
        // An empty stored column means that the key is not put into the store at all. That is
        // absence, not a wrong type, so no warning is expected.
        QTest::newRow("text: absent") << "greeting" << QByteArray() << none << false;
        QTest::newRow("integer: a text") << "count" << QByteArray("\"12\"") << none << true;
        QTest::newRow("integer: a fraction") << "count" << QByteArray("2.5") << none << true;
        // A number written with a decimal point is a fraction to the JSON parser, even when its
        // value is whole.
        QTest::newRow("integer: 2.0") << "count" << QByteArray("2.0") << none << true;
        // This is 2^64 - 1. The parser accepts it as an unsigned integer, but it does not fit
        // qint64 and must read as absent, not wrap to -1.
        QTest::newRow("integer: beyond 64 bits signed")
            << "count" << QByteArray("18446744073709551615") << none << true;
        QTest::newRow("integer: a bool") << "count" << QByteArray("true") << none << true;
        QTest::newRow("integer: a huge text") << "count" << huge << none << true;
        // The two ends of the qint64 range must pass unchanged, so the range check may not be off
        // by one.
        QTest::newRow("integer: the smallest")
            << "count" << QByteArray("-9223372036854775808") << "-9223372036854775808" << false;
        QTest::newRow("integer: the largest")
            << "count" << QByteArray("9223372036854775807") << "9223372036854775807" << false;
        QTest::newRow("integer: absent") << "count" << QByteArray() << none << false;
        QTest::newRow("device id: an integer") << "device_id_fallback_uuid" << QByteArray("42") << none << true;
        QTest::newRow("locale: a list") << "locale_override" << QByteArray("[\"de\"]") << none << true;
        QTest::newRow("stamp: a text") << "actualization_updated_at" << QByteArray("\"soon\"") << none << true;
        QTest::newRow("stamp: an object") << "actualization_updated_at" << QByteArray("{}") << none << true;
        QTest::newRow("blob: an object") << "actualization_blob" << QByteArray("{\"version\":1}") << none << true;
    }
    void aValueOfTheWrongTypeReadsAsAbsent()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        QFETCH(bool, wrongType);
        OrderedJson values = OrderedJson::object();
        if (!stored.isEmpty())
            values[key.toStdString()] = OrderedJson::parse(stored.toStdString());
        auto store = storeWith(values);
        // Gives a null pointer for the two settings of the tests' own, so it may be dereferenced
        // only after those two names have been ruled out.
        const SettingKey *declared = settings_keys::find(key);
        // The reference is bound to the declaration itself, not to a copy of its base part. The
        // casts below depend on this, since they treat the object as the IntegerSetting or
        // TextSetting it really is.
        const SettingKey &setting = key == QLatin1String("greeting") ? kGreeting
                                    : key == QLatin1String("count")  ? static_cast<const SettingKey &>(kCount)
                                                                     : *declared;
        // The type recorded in the setting picks the read and the cast that goes with it. Both
        // results are brought to text, so that one expected column serves texts and integers.
        const auto read = [&]() -> QString {
            if (setting.type == SettingType::integer) {
                const auto value = store->getInt(static_cast<const IntegerSetting &>(setting));
                return value ? QString::number(*value) : QStringLiteral("<none>");
            }
            return store->getString(static_cast<const TextSetting &>(setting)).value_or(QStringLiteral("<none>"));
        };
        // Has to exist before the first read, because the warning is given only once.
        SettingsWarnings warnings;
        QCOMPARE(read(), expected);
        // The second read must give the same answer without another warning: two reads of a wrong
        // type leave exactly one line.
        QCOMPARE(read(), expected);
        QCOMPARE(warnings.lines.size(), wrongType ? 1 : 0);
        for (const QString &line : std::as_const(warnings.lines)) {
            QVERIFY2(line.contains(setting.text()) && line.contains(QLatin1String("read as absent")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("secret-value")), qPrintable(line));
        }
        // Being unreadable does not remove the value: contains() still reports it, although the
        // reads above gave none.
        QCOMPARE(store->contains(setting), !stored.isEmpty()); // kept until written
        if (setting.type == SettingType::text) {
            // The map readers read what the text read gives.
            if (wrongType) {
                QVERIFY(!store->readJsonMap(static_cast<const TextSetting &>(setting)));
                if (declared) // none by default: an empty map
                    QVERIFY(store->readStringMap(static_cast<const TextSetting &>(setting)).isEmpty());
            }
        }
    }

    // The owners read their settings through the store and so take their
    // own default where a hand-edited file holds another type: start-up
    // makes a new device id rather than fail.
    void ownersTakeTheirDefaultForAValueOfTheWrongType()
    {
        OrderedJson values = OrderedJson::object();
        values["device_id_fallback_uuid"] = 12345;
        // The nested braces build an object with the member "code", not a list.
        values["locale_override"] = {{"code", "de"}};
        auto store = storeWith(values);
        const QString id = test::runTask(getOrCreateDeviceId(*store));
        QVERIFY(!id.isEmpty());
        // The write of the new id replaces the number 12345. Were the old value left, the id would
        // read as absent and another would be made at the next start.
        QCOMPARE(store->getString(settings_keys::deviceIdFallback), id); // stored as a text now
        QCOMPARE(readLocaleOverride(*store), std::nullopt);
    }

    // Writing a declared setting by name with another type is refused and
    // logged; the memory copy and the file stay as they were.
    void aWriteOfTheWrongTypeByNameIsRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("asInteger");
        QTest::newRow("text setting, integer") << "locale_override" << true;
        QTest::newRow("sensitive text setting, integer") << "device_id_fallback_uuid" << true;
        QTest::newRow("integer setting, text") << "actualization_updated_at" << false;
    }
    void aWriteOfTheWrongTypeByNameIsRefused()
    {
        QFETCH(QString, key);
        QFETCH(bool, asInteger);
        // The test keeps its own hold on the backend, so it can count the saves.
        auto backend = std::make_shared<ScriptedBackend>();
        OrderedJson values = OrderedJson::object();
        values["locale_override"] = "fr";
        values["device_id_fallback_uuid"] = "id-1";
        values["actualization_updated_at"] = 5;
        SettingsStore store(backend, values);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^setting %1 not written: it is declared as").arg(key)));
        // These overloads take a plain name, so the compiler cannot check the type; the store has
        // to look the declaration up at run time. A refusal shows in the false result, not as an
        // exception.
        const bool written = test::runTask(asInteger ? store.setInt(key, 9)
                                                     : store.setString(key, QStringLiteral("9")));
        QVERIFY(!written);
        // Saves run from the event loop, so a count of zero means something only after the pending
        // events have had their turn.
        test::flushEvents();
        QCOMPARE(backend->saves, 0);
        QCOMPARE(store.getString(settings_keys::localeOverride), QStringLiteral("fr"));
        QCOMPARE(store.getString(settings_keys::deviceIdFallback), QStringLiteral("id-1"));
        QCOMPARE(store.getInt(settings_keys::actualizationUpdatedAt), 5);
    }

    // A settings.json written by the client before settings carried their
    // types loads as it is, and a save writes it back byte for byte.
    void aFileWrittenEarlierLoadsAndKeepsItsFormat()
    {
        // Exactly as the client wrote it: two-space indent, members in order.
        const QByteArray earlier(
            "{\n"
            "  \"format\": 1,\n"
            "  \"values\": {\n"
            "    \"device_id_fallback_uuid\": \"1702834567123456-123456789\",\n"
            "    \"locale_override\": \"de\",\n"
            "    \"vpn_settings\": "
            "\"{\\\"dns\\\":\\\"cloudflare\\\",\\\"networkStack\\\":\\\"gvisor\\\",\\\"memoryLimit\\\":true}\",\n"
            "    \"split_tunnel\": "
            "\"{\\\"enabled\\\":true,\\\"mode\\\":\\\"exclude\\\",\\\"domains\\\":[\\\"example.org\\\"]}\",\n"
            "    \"selected_server\": \"{\\\"locationId\\\":77,\\\"gatewayName\\\":\\\"de-1\\\"}\",\n"
            "    \"rule_set_paths\": \"{\\\"geosite-ru\\\":\\\"/var/lib/Norva "
            "Zorudir/rule_sets/geosite-ru.srs\\\"}\",\n"
            "    \"rule_set_hashes\": \"{\\\"geosite-ru\\\":\\\"0a1b\\\"}\",\n"
            "    \"actualization_domains\": \"[\\\"api.example.org\\\"]\",\n"
            "    \"actualization_blob\": \"{\\\"version\\\":1}\",\n"
            "    \"actualization_updated_at\": 1702834567123,\n"
            "    \"from_a_later_version\": true\n"
            "  }\n"
            "}");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        writeFile(path, earlier);
        SettingsWarnings warnings;
        {
            // The inner block ends the store and the loader before the file is read again below,
            // so a save still pending at that point would be included.
            SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(path));
            auto store = test::runTask(loader.load());
            QCOMPARE(store->getString(settings_keys::deviceIdFallback), QStringLiteral("1702834567123456-123456789"));
            QCOMPARE(store->getString(settings_keys::localeOverride), QStringLiteral("de"));
            QCOMPARE(store->readJsonMap(settings_keys::vpnSettings)->value("dns", ""), "cloudflare");
            QCOMPARE(store->readJsonMap(settings_keys::splitTunnel)->value("mode", ""), "exclude");
            QCOMPARE(store->readJsonMap(settings_keys::selectedServer)->value("locationId", 0), 77);
            // The stored path contains a space, which must come through unchanged.
            QCOMPARE(store->readStringMap(settings_keys::ruleSetPaths).value(QStringLiteral("geosite-ru")),
                     QStringLiteral("/var/lib/Norva Zorudir/rule_sets/geosite-ru.srs"));
            QCOMPARE(store->readStringMap(settings_keys::ruleSetHashes).value(QStringLiteral("geosite-ru")),
                     QStringLiteral("0a1b"));
            QCOMPARE(store->getString(settings_keys::actualizationDomains), QStringLiteral("[\"api.example.org\"]"));
            QCOMPARE(store->readJsonMap(settings_keys::actualizationBlob)->value("version", 0), 1);
            QCOMPARE(store->getInt(settings_keys::actualizationUpdatedAt), 1702834567123);
            // The same value written again: the file comes out as it was.
            QVERIFY(test::runTask(store->setString(settings_keys::localeOverride, QStringLiteral("de"))));
        }
        // The member "from_a_later_version" is neither declared nor a text or an integer. It
        // causes no warning, and the comparison below shows that the save has kept it.
        QCOMPARE(warnings.lines, QStringList());
        QCOMPARE(readFile(path), earlier);
    }

    // An absent value reads as none, also after a removal; every setting
    // the client stores is declared once, with a type.
    void theDeclarationsAreTheOneSource()
    {
        auto store = storeWith(OrderedJson::object());
        QCOMPARE(store->getString(kGreeting), std::nullopt);
        QCOMPARE(store->getInt(kCount), std::nullopt);
        // A setting need not be listed in settings_keys::all to be written; its declaration alone
        // carries the name and the type.
        QVERIFY(test::runTask(store->setInt(kCount, 8)));
        QCOMPARE(store->getInt(kCount), 8);
        QVERIFY(test::runTask(store->remove(kCount)));
        QCOMPARE(store->getInt(kCount), std::nullopt);

        QStringList sensitive;
        for (const SettingKey *key : settings_keys::all) {
            // The addresses are compared, not the names. If two declarations had the same name,
            // find() could give only one of them, and the check would fail for the other.
            QCOMPARE(settings_keys::find(key->text()), key);
            if (key->sensitive)
                sensitive.append(key->text());
        }
        // Declaring another setting as sensitive, or this one as not, has to be repeated here on
        // purpose.
        QCOMPARE(sensitive, QStringList{QStringLiteral("device_id_fallback_uuid")});
        QCOMPARE(settings_keys::find(u"greeting"), nullptr);
    }

    // The values of the settings declared sensitive are masked in every log
    // line while the store lives, and follow their changes; other settings'
    // values are not.
    void sensitiveValuesAreMaskedInTheLog()
    {
        // The logger and the masking have to share one redactor: maskSensitiveSettings() feeds it
        // the values and the logger applies it to its lines.
        auto redactor = std::make_shared<Redactor>(true);
        AppLogger logger(redactor);
        OrderedJson values = OrderedJson::object();
        values["device_id_fallback_uuid"] = "dev-id-42";
        values["locale_override"] = "plain-99";
        auto store = storeWith(values);
        QCOMPARE(store->sensitiveValues(), QStringList{QStringLiteral("dev-id-42")});
        maskSensitiveSettings(*store, redactor);

        logger.info(QStringLiteral("device dev-id-42, language plain-99"));
        // The mask is a numbered placeholder, "val" followed by 1 between two angle brackets. The
        // locale's value stays readable because that setting is not declared sensitive.
        QCOMPARE(logger.history().back().message, QStringLiteral("device val\u27E81\u27E9, language plain-99"));

        QSignalSpy changed(store.get(), &SettingsStore::sensitiveValuesChanged);
        store->setString(settings_keys::localeOverride, QStringLiteral("fr")); // not sensitive
        // The signal goes out only when the list of sensitive values changes, so a write to the
        // locale must not raise it.
        QCOMPARE(changed.size(), 0);
        store->setString(settings_keys::deviceIdFallback, QStringLiteral("dev-id-43"));
        QCOMPARE(changed.size(), 1);
        logger.info(QStringLiteral("now dev-id-43"));
        // Checks only that the new id is gone from the line and leaves open which number its
        // placeholder carries.
        QVERIFY2(!logger.history().back().message.contains(QLatin1String("dev-id-43")),
                 qPrintable(logger.history().back().message));
        logger.info(QStringLiteral("was dev-id-42")); // no longer a setting's value
        QCOMPARE(logger.history().back().message, QStringLiteral("was dev-id-42"));

        store->remove(settings_keys::deviceIdFallback);
        // A removal changes the list as well and is signalled like a write. With no sensitive
        // value left, the redactor must hold no pattern at all.
        QCOMPARE(changed.size(), 2);
        QVERIFY(!redactor->hasSecretPattern());

        // Either may go first.
        store->setString(settings_keys::deviceIdFallback, QStringLiteral("dev-id-44"));
        QVERIFY(redactor->hasSecretPattern());
        // The redactor is given up by the test before the store. The write that follows still
        // signals a change, which must do no harm at that point.
        redactor.reset();
        store->setString(settings_keys::deviceIdFallback, QStringLiteral("dev-id-45"));
        store.reset();
    }

    // The store's warnings reach the log through the message router with
    // every setting's name as written, also the long ones that look like
    // tokens; a real long token in a line is still masked.
    void settingNamesReachTheLogAsWritten()
    {
        auto redactor = std::make_shared<Redactor>(true);
        auto logger = std::make_shared<AppLogger>(redactor);
        auto backend = std::make_shared<ScriptedBackend>();
        // Failing saves bring out the second kind of warning, "setting not saved", beside the ones
        // about types.
        backend->failSaves = true;
        OrderedJson values = OrderedJson::object();
        for (const SettingKey *key : settings_keys::all) // each of the other type
            values[key->name] = key->type == SettingType::text ? OrderedJson(1) : OrderedJson("1");
        auto store = std::make_shared<SettingsStore>(backend, values);
        {
            // Warnings are carried from Qt's message system to the logger only within this block;
            // the lines are examined after the router has gone.
            LogMessageRouter router;
            router.attach(logger);
            for (const SettingKey *key : settings_keys::all) {
                if (key->type == SettingType::text)
                    store->getString(static_cast<const TextSetting &>(*key));
                else
                    store->getInt(static_cast<const IntegerSetting &>(*key));
            }
            // This call hands back nothing to wait for, so the test polls the log for the failure
            // while the event loop runs.
            startSettingsWrite(store, settings_keys::deviceIdFallback, QStringLiteral("id"));
            QTRY_VERIFY(std::any_of(logger->history().begin(), logger->history().end(), [](const LogEntry &entry) {
                return entry.message.contains(QLatin1String("setting not saved"));
            }));
            // Goes straight to the logger, as the counterpart to the setting names: a long token
            // that is not a known name must still be masked.
            logger->warning(QStringLiteral("token dGhpc2lzYXJlYWxseWxvbmd0b2tlbg"));
        }
        QStringList lines;
        for (const LogEntry &entry : logger->history())
            lines.append(entry.message);
        const QString log = lines.join(u'\n');
        for (const SettingKey *key : settings_keys::all) {
            const QString typeWarning = QStringLiteral("setting %1 holds").arg(key->text());
            QVERIFY2(log.contains(typeWarning), qPrintable(key->text() + QStringLiteral(" missing in:\n") + log));
        }
        QVERIFY2(log.contains(QLatin1String("setting not saved: device_id_fallback_uuid")), qPrintable(log));
        QVERIFY2(!log.contains(QLatin1String("dGhpc2lzYXJlYWxseWxvbmd0b2tlbg")), qPrintable(log));
        // The token is replaced by a placeholder that starts with "key" and an opening angle
        // bracket, while the word before it stays.
        QVERIFY2(log.contains(QStringLiteral("token key\u27E8")), qPrintable(log));
    }

    void writesInOneTurnAreSavedTogetherAndFailuresReported()
    {
        auto backend = std::make_shared<ScriptedBackend>();
        SettingsStore store(backend, OrderedJson::object());
        auto a = store.setString(QStringLiteral("a"), QStringLiteral("1"));
        // Both changes are made before the event loop runs again, so the two tasks wait for the
        // same save. Awaiting the first before making the second change would lead to two saves.
        auto b = store.setInt(QStringLiteral("b"), 2);
        QVERIFY(test::runTask(std::move(a)));
        QVERIFY(test::runTask(std::move(b)));
        QCOMPARE(backend->saves, 1);
        QCOMPARE(QString::fromStdString(backend->saved.dump()), QStringLiteral("{\"a\":\"1\",\"b\":2}"));

        backend->failSaves = true;
        QTest::ignoreMessage(QtWarningMsg, "settings write failed: disk full");
        // A failed save is reported through the false result and the warning; the exception of the
        // backend does not reach the caller.
        QVERIFY(!test::runTask(store.setString(QStringLiteral("a"), QStringLiteral("3"))));
        // The memory copy keeps the change for the rest of the run.
        QCOMPARE(store.getString(QStringLiteral("a")), QStringLiteral("3"));
    }

    void roundTripThroughTheFileKeepsTypes()
    {
        QTemporaryDir dir;
        // The folder "nested" does not exist yet and has to be made by the first save.
        const QString path = dir.filePath(QStringLiteral("nested/settings.json"));
        {
            SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(path));
            auto store = test::runTask(loader.load());
            QVERIFY(!store->contains(QStringLiteral("selected_server")));
            store->setString(QStringLiteral("selected_server"), QStringLiteral("{\"id\":\"de\"}"));
            // Waiting for this write is enough for both, because changes made in the same turn are
            // saved together.
            QVERIFY(test::runTask(store->setInt(QStringLiteral("actualization_updated_at"), 42)));
        }
        // The raw file is parsed here, without the store, to check the frame and that the integer
        // is stored as a number, not as a text.
        const auto document = OrderedJson::parse(readFile(path).toStdString());
        QCOMPARE(document["format"].get<int>(), 1);
        QVERIFY(document["values"]["actualization_updated_at"].is_number_integer());

        // A new loader is needed, since the first keeps the store it has loaded and would answer
        // from memory.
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
        // A umask of 0 takes no rights away, so private modes can come only from the store's own
        // doing. It applies to the whole process and has to be put back.
        const mode_t previous = ::umask(0);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("shared"))));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("shared")), QFileDevice::Permissions(0x7755)));
        {
            SettingsStore store(std::make_shared<JsonFilePreferences>(path), OrderedJson::object());
            QVERIFY(test::runTask(store.setString(QStringLiteral("locale_override"), QStringLiteral("fr"))));
        }
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask 07777 keeps the permission bits and drops the file type that st_mode also
        // holds. The modes are gathered first and compared only after the umask is restored,
        // because a failing QCOMPARE leaves the function at once.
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
            // The save is only scheduled here and the event loop does not run again before the
            // block ends, so the store's destructor has to write the file.
            store.setString(QStringLiteral("locale_override"), QStringLiteral("fr"));
        } // destroyed before the event loop ran the save
        QVERIFY(readFile(path).contains("\"locale_override\": \"fr\""));
    }

    void damagedFileIsKeptAsideAndTheStoreStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // The text breaks off in the middle of an object, as after an interrupted write.
        QTest::newRow("not JSON") << QByteArray("{\"format\":1,\"values\":{\"a\":") << "not valid JSON";
        // Valid JSON is not enough: without an object under "values" the file counts as damaged
        // too.
        QTest::newRow("no values") << QByteArray("{\"format\":1}") << "no \"values\" object";
        QTest::newRow("array") << QByteArray("[]") << "no \"values\" object";
        // Well-formed, one byte beyond the cap.
        QTest::newRow("too large") << settingsFileOfSize(JsonFilePreferences::kMaxFileBytes + 1)
                                   << QStringLiteral("larger than %1 bytes").arg(JsonFilePreferences::kMaxFileBytes);
    }
    void damagedFileIsKeptAsideAndTheStoreStartsEmpty()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        writeFile(path, content);
        // The reason is escaped, so that its characters are matched as they are. The pattern stops
        // at "kept as" because the name that follows is not fixed.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^settings file is damaged \\(")
                                                + QRegularExpression::escape(reason) + QStringLiteral("\\); kept as")));
        SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(path));
        auto store = test::runTask(loader.load());
        QVERIFY(!store->contains(QStringLiteral("a")));
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("settings.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        // The file set aside must hold the damaged content byte for byte, so that nothing is lost
        // by starting empty.
        QCOMPARE(readFile(dir.filePath(aside.first())), content);
    }

    // A file of exactly the cap loads; a save that would write more is
    // refused and leaves the file as it was.
    void theLargestFileLoadsAndALargerOneIsNeverWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QByteArray content = settingsFileOfSize(JsonFilePreferences::kMaxFileBytes);
        writeFile(path, content);
        SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(path));
        auto store = test::runTask(loader.load());
        // settingsFileOfSize(0) is the bare frame of 30 bytes, so the difference is the number of
        // fill characters that the text must have.
        QCOMPARE(store->getString(QStringLiteral("a"))->size(), content.size() - settingsFileOfSize(0).size());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^setting not saved: b ")));
        // The file is already at the cap, so even this short entry would push it over.
        QVERIFY(!test::runTask(store->setString(QStringLiteral("b"), QStringLiteral("more"))));
        QCOMPARE(readFile(path), content);
    }

    // A value that would make the file larger than the cap is refused at
    // once and not kept, so the saves after it still reach the file.
    void aValueTooLargeForTheFileIsRefusedAndLaterSavesGoOn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(path));
        auto store = test::runTask(loader.load());
        QVERIFY(test::runTask(store->setString(QStringLiteral("a"), QStringLiteral("kept"))));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^setting not saved: big")));
        // The text alone is as long as the whole file may be, so together with its frame it cannot
        // fit.
        const QString big(int(JsonFilePreferences::kMaxFileBytes), QLatin1Char('x'));
        QVERIFY(!test::runTask(store->setString(QStringLiteral("big"), big)));
        // A value that can never fit is dropped from memory as well. This differs from a failed
        // disk write, after which the memory copy keeps the change; a value kept here would make
        // the later saves too large.
        QVERIFY(!store->getString(QStringLiteral("big")).has_value());

        QVERIFY(test::runTask(store->setString(QStringLiteral("b"), QStringLiteral("later"))));
        // Read back through a new loader, so the values come from the file and not from the store
        // in memory.
        SettingsStoreLoader again(std::make_shared<JsonFilePreferences>(path));
        auto reread = test::runTask(again.load());
        QCOMPARE(reread->getString(QStringLiteral("a")), QStringLiteral("kept"));
        QCOMPARE(reread->getString(QStringLiteral("b")), QStringLiteral("later"));
        QVERIFY(!reread->getString(QStringLiteral("big")).has_value());
    }

    void unreadableFileFailsWithAClearError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(path));
        try {
            test::runTask(loader.load());
            // Reached only if load() returns normally. The exception is caught by hand, and not
            // with the Qt macro, because its text is examined as well.
            QFAIL("no error");
        } catch (const SettingsLoadError &e) {
            // A file that cannot be read is an error for the caller, unlike a damaged one, which
            // is set aside and replaced by an empty store.
            QVERIFY(QString::fromUtf8(e.what()).startsWith(QStringLiteral("cannot read settings file")));
        }
    }

    void concurrentLoadsShareOneAndFailedLoadsAreForgotten()
    {
        auto backend = std::make_shared<ScriptedBackend>();
        SettingsStoreLoader loader(backend);
        auto first = loader.load();
        auto second = loader.load();
        // The count is already 1 before any task is awaited: the first load() starts the backend
        // at once, and the second joins it.
        QCOMPARE(backend->loads, 1);
        // One failure has to reach both waiting callers, each as the original SettingsLoadError.
        backend->gate.fail(std::make_exception_ptr(SettingsLoadError("locked")));
        QVERIFY_THROWS_EXCEPTION(SettingsLoadError, test::runTask(std::move(first)));
        QVERIFY_THROWS_EXCEPTION(SettingsLoadError, test::runTask(std::move(second)));

        // The old gate has already failed, so the next load needs a fresh one. The loader must not
        // hold on to the failure, or the count below would stay at 1.
        backend->gate = SharedCompletion<OrderedJson>();
        auto third = loader.load();
        auto fourth = loader.load();
        QCOMPARE(backend->loads, 2);
        OrderedJson values = OrderedJson::object();
        values["locale_override"] = "ru";
        backend->gate.complete(values);
        auto store = test::runTask(std::move(third));
        // Compares the pointers: both callers must get the same store, since two stores over one
        // file would overwrite each other's changes.
        QCOMPARE(test::runTask(std::move(fourth)), store);
        // After a success the loader answers from what it kept, so the backend's count stays at 2.
        QCOMPARE(test::runTask(loader.load()), store); // loaded once, kept
        QCOMPARE(backend->loads, 2);
        QCOMPARE(store->getString(QStringLiteral("locale_override")), QStringLiteral("ru"));
    }
};

NORVA_TEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
