/*
 * Keeps small settings as one JSON object in memory and saves it whole through a preferences
 * backend, here a single JSON file. Reads look only at memory. Every set or removal ends in
 * write(), which changes memory, announces sensitive changes and calls scheduleSave(); that joins
 * the writes of one event-loop turn into a single pass of saveLoop(), whose result their callers
 * share. SettingsStoreLoader reads the backend and hands out one shared store. The pending
 * m_nextSave and the two save flags have no lock, so a store belongs to one thread.
 */
#include "core/settings_store.h"

#include "core/bounded_json.h"
#include "core/core_logging.h"
#include "core/private_files.h"
#include "core/redactor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstdint>
#include <limits>

namespace norva {

namespace {
constexpr int kFormat = 1;

std::string keyOf(const QString &key)
{
    return key.toStdString();
}

// Whether a stored value has the declared type. An integer beyond the
// signed 64-bit range is none: it would read back as another number.
bool hasType(const OrderedJson &value, SettingType type)
{
    switch (type) {
    case SettingType::text:
        return value.is_string();
    case SettingType::integer:
        // The parser makes a number without a minus sign unsigned, so only the unsigned case can
        // pass the limit: 9223372036854775807 is accepted, 9223372036854775808 is not. A stored
        // 1.0 is a double and therefore no integer.
        return value.is_number_integer()
               && !(value.is_number_unsigned()
                    && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()));
    }
    return false;
}

std::string typeName(SettingType type)
{
    return type == SettingType::text ? "a text" : "an integer";
}

// What a stored value is, for the log: its kind, never its content.
QString describeType(const OrderedJson &value)
{
    if (value.is_number_integer())
        return QStringLiteral("an integer out of range");
    return QStringLiteral("a JSON ") + QString::fromLatin1(value.type_name());
}

// Yields a task already complete with false, so that a refused write can be awaited like a real
// one.
QCoro::Task<bool> refusedWrite(QString name, SettingType declared, SettingType asked)
{
    qCWarning(lcCore).noquote() << "setting" << name << "not written: it is declared as"
                                << QString::fromStdString(typeName(declared)) << "and was given"
                                << QString::fromStdString(typeName(asked));
    co_return false;
}

// The settings file's text for these values.
std::string settingsDocumentText(OrderedJson values)
{
    // canStore() and saveAll() both measure this very text, indentation included, so they agree on
    // what fits.
    OrderedJson document = OrderedJson::object();
    document["format"] = kFormat;
    document["values"] = std::move(values);
    return document.dump(2);
}

QCoro::Task<bool> notStored(QString name)
{
    qCWarning(lcCore).noquote() << "setting not saved:" << name
                                << "(the settings file would grow past its size limit; the value is not kept)";
    co_return false;
}
} // namespace

// ------------------------------------------------------- JsonFilePreferences

JsonFilePreferences::JsonFilePreferences(QString path) : m_path(std::move(path)) {}

// Qt builds this folder from the organization and application names, so both must be set before
// the call.
QString JsonFilePreferences::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("settings.json"));
}

// A missing file gives an empty object, and so does a damaged one once it is moved aside. A file
// that cannot be read or moved throws instead: starting empty while it is still in place would let
// the next save replace it.
QCoro::Task<OrderedJson> JsonFilePreferences::loadAll()
{
    QFile file(m_path);
    if (!file.exists())
        co_return OrderedJson::object();
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsLoadError("cannot read settings file " + m_path.toStdString() + ": "
                                + file.errorString().toStdString());
    // One byte beyond the cap tells a file that is too large, whatever its
    // reported size.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw SettingsLoadError("cannot read settings file " + m_path.toStdString() + ": "
                                + file.errorString().toStdString());
    // Closed before the possible rename below, which Windows refuses while the file is open.
    file.close();

    QString problem;
    JsonReadError error = JsonReadError::none;
    const bool tooLarge = bytes.size() > kMaxFileBytes;
    // An oversized text is not parsed; a discarded value stands in for it. A file of exactly
    // 1048576 bytes is still parsed, one byte more is too large.
    OrderedJson document = tooLarge ? OrderedJson(nlohmann::detail::value_t::discarded)
                                    : parseJsonBounded(bytes, &error);
    // The order matters: the specific reasons come first, and the object and key tests must
    // precede document["values"], because operator[] throws on an array and would add a null entry
    // for a missing key.
    if (tooLarge)
        problem = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
    else if (error == JsonReadError::tooDeep)
        problem = QStringLiteral("nested deeper than %1 levels").arg(kMaxJsonDepth);
    else if (document.is_discarded())
        problem = QStringLiteral("not valid JSON");
    else if (!document.is_object() || !document.contains("values") || !document["values"].is_object())
        problem = QStringLiteral("no \"values\" object");
    if (problem.isEmpty())
        co_return document["values"];

    // Keep the damaged file for the user (and support) and start afresh.
    const QString aside = m_path + QStringLiteral(".corrupt-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // QFile::rename does not overwrite, so this also fails when a file of that name, exact to the
    // second, exists already.
    if (!QFile::rename(m_path, aside))
        throw SettingsLoadError("settings file " + m_path.toStdString() + " is damaged (" + problem.toStdString()
                                + ") and could not be moved aside");
    qCWarning(lcCore).noquote() << "settings file is damaged (" + problem + "); kept as" << aside
                                << "and starting with defaults";
    co_return OrderedJson::object();
}

bool JsonFilePreferences::canStore(const OrderedJson &values) const
{
    return qint64(settingsDocumentText(values).size()) <= kMaxFileBytes;
}

// Nothing in here suspends, and a QCoro task starts running when it is called, so the save has
// succeeded or failed by the time the call returns. The store's destructor relies on this.
QCoro::Task<> JsonFilePreferences::saveAll(OrderedJson values)
{
    const QFileInfo info(m_path);
    if (!makePrivateFolder(info.absolutePath()))
        throw std::runtime_error("cannot create folder " + info.absolutePath().toStdString());
    const std::string text = settingsDocumentText(std::move(values));
    // Still needed beside canStore(), which write() asks only when setting a value: a compact
    // hand-edited file just under the limit grows when indented, and may stay too large after a
    // removal.
    if (qint64(text.size()) > kMaxFileBytes)
        throw std::runtime_error("settings would take " + std::to_string(text.size()) + " bytes, more than the "
                                 + std::to_string(kMaxFileBytes)
                                 + " a settings file may hold; the file is kept as it was");

    // QSaveFile writes a temporary file, flushes it to disk and renames it
    // over the old one, so a crash never leaves a half-written file.
    QSaveFile file(m_path);
    // makePrivate() must succeed before any setting goes into the temporary file. An exception
    // before commit() discards that file and keeps the old one.
    if (!file.open(QIODevice::WriteOnly) || !makePrivate(file))
        throw std::runtime_error("cannot write " + m_path.toStdString() + ": " + file.errorString().toStdString());
    // A failed write needs no check here: QSaveFile remembers it and commit() then fails.
    file.write(text.data(), qint64(text.size()));
    if (!file.commit())
        throw std::runtime_error("cannot write " + m_path.toStdString() + ": " + file.errorString().toStdString());
    co_return;
}

// ------------------------------------------------------------ SettingsStore

SettingsStore::SettingsStore(std::shared_ptr<PreferencesBackend> backend, OrderedJson values)
    : m_backend(std::move(backend)), m_values(values.is_object() ? std::move(values) : OrderedJson::object())
{
}

// A pending m_nextSave with no save running means that the timer of scheduleSave() has not fired,
// and it no longer will, as its context object is going away. The values are therefore handed to
// the backend here.
SettingsStore::~SettingsStore()
{
    // A change made just before exit still reaches the backend; the file
    // backend saves synchronously.
    if (m_nextSave && !m_saving) {
        try {
            m_backend->saveAll(m_values);
        } catch (...) {
            qCWarning(lcCore).noquote() << "settings write failed:" << describeException(std::current_exception());
        }
    }
}

// The pointer leads into m_values and is good only until the next write or removal: ordered JSON
// keeps its entries in a vector, which may move them.
const OrderedJson *SettingsStore::find(const QString &key) const
{
    auto it = m_values.find(keyOf(key));
    return it == m_values.end() ? nullptr : &*it;
}

// The stored value when it has the declared type; null when it is absent or
// of another type (reported once per setting, without the value).
const OrderedJson *SettingsStore::findAs(const SettingKey &key) const
{
    const OrderedJson *value = find(key.text());
    if (!value || hasType(*value, key.type))
        return value;
    // The set is mutable so that const getters can fill it; write() takes the name out again, so a
    // later mismatch is reported anew.
    if (!m_reportedTypes.contains(key.text())) {
        m_reportedTypes.insert(key.text());
        qCWarning(lcCore).noquote() << "setting" << key.text() << "holds" << describeType(*value) << "where"
                                    << QString::fromStdString(typeName(key.type)) << "is declared; read as absent";
    }
    return nullptr;
}

bool SettingsStore::contains(const SettingKey &key) const
{
    return find(key.text()) != nullptr;
}

std::optional<QString> SettingsStore::getString(const TextSetting &key) const
{
    const OrderedJson *value = findAs(key);
    return value ? std::optional<QString>(QString::fromStdString(value->get<std::string>())) : std::nullopt;
}

std::optional<qint64> SettingsStore::getInt(const IntegerSetting &key) const
{
    const OrderedJson *value = findAs(key);
    return value ? std::optional<qint64>(value->get<qint64>()) : std::nullopt;
}

QCoro::Task<bool> SettingsStore::setString(const TextSetting &key, const QString &value)
{
    return write(key.text(), &key, value.toStdString());
}

QCoro::Task<bool> SettingsStore::setInt(const IntegerSetting &key, qint64 value)
{
    return write(key.text(), &key, value);
}

QCoro::Task<bool> SettingsStore::remove(const SettingKey &key)
{
    return write(key.text(), &key, std::nullopt);
}

// A plain function, not a coroutine: memory has changed when it returns, and the references are
// used only during the call. Callers check the type against the declaration beforehand.
QCoro::Task<bool> SettingsStore::write(const QString &name, const SettingKey *declared,
                                       std::optional<OrderedJson> value)
{
    const std::string key = keyOf(name);
    if (value) {
        // A value the file could not hold is refused here, before it
        // replaces the stored one: kept in memory, it would make every later
        // save fail as well.
        const auto old = m_values.find(key);
        // A copy, because the assignment below overwrites the stored value. It stays none for a
        // new key, which tells the rollback to erase the entry.
        std::optional<OrderedJson> previous;
        if (old != m_values.end())
            previous = *old;
        m_values[key] = std::move(*value);
        // The limit covers the whole document, so the new value must be in place for the test. A
        // refusal emits no signal and schedules no save.
        if (!m_backend->canStore(m_values)) {
            if (previous)
                m_values[key] = std::move(*previous);
            else
                m_values.erase(key);
            return notStored(name);
        }
    } else {
        // Removing only shrinks the document, so there is no size test. For an absent key the
        // erase does nothing, but the signal and the save still follow.
        m_values.erase(key);
    }
    m_reportedTypes.remove(name);
    // Emitted after the change, so that listeners read the new values, and before a save is
    // scheduled, so that masking is up to date when the save logs anything.
    if (declared && declared->sensitive)
        Q_EMIT sensitiveValuesChanged();
    return scheduleSave();
}

std::optional<OrderedJson> SettingsStore::readJsonMap(const TextSetting &key) const
{
    return jsonMapOf(key.text(), getString(key));
}

QMap<QString, QString> SettingsStore::readStringMap(const TextSetting &key) const
{
    return stringMapOf(key.text(), getString(key));
}

QStringList SettingsStore::sensitiveValues() const
{
    QStringList values;
    for (const SettingKey *key : settings_keys::all) {
        // Integers are passed over even when declared sensitive. A text shared by two settings is
        // listed twice.
        if (!key->sensitive || key->type != SettingType::text)
            continue;
        // Every declaration of the text type is a TextSetting.
        if (const std::optional<QString> value = getString(static_cast<const TextSetting &>(*key));
            value && !value->isEmpty())
            values.append(*value);
    }
    return values;
}

// ------------------------------------------------------ the same by name

std::optional<QString> SettingsStore::getString(const QString &name) const
{
    // A declared name takes the typed path, where a stored value of another type reads as none;
    // for an undeclared name the same mismatch throws below. A stored number 5 thus gives none in
    // the first case and SettingsTypeError in the second.
    if (const SettingKey *key = settings_keys::find(name)) {
        if (key->type != SettingType::text)
            throw SettingsTypeError("setting \"" + name.toStdString() + "\" is declared as " + typeName(key->type)
                                    + ", not as a text");
        return getString(static_cast<const TextSetting &>(*key));
    }
    const OrderedJson *value = find(name);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw SettingsTypeError("setting \"" + name.toStdString() + "\" is not a text");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> SettingsStore::getInt(const QString &name) const
{
    if (const SettingKey *key = settings_keys::find(name)) {
        if (key->type != SettingType::integer)
            throw SettingsTypeError("setting \"" + name.toStdString() + "\" is declared as " + typeName(key->type)
                                    + ", not as an integer");
        return getInt(static_cast<const IntegerSetting &>(*key));
    }
    const OrderedJson *value = find(name);
    if (!value)
        return std::nullopt;
    // Also refuses an integer above the signed range, which the conversion below would turn into
    // another number.
    if (!hasType(*value, SettingType::integer))
        throw SettingsTypeError("setting \"" + name.toStdString() + "\" is not an integer");
    return value->get<qint64>();
}

bool SettingsStore::contains(const QString &name) const
{
    return find(name) != nullptr;
}

QCoro::Task<bool> SettingsStore::setString(const QString &name, const QString &value)
{
    // Checked before write(), so a refused call leaves memory and any pending save alone. An
    // undeclared name has no declaration to violate and may replace a value of another type.
    const SettingKey *key = settings_keys::find(name);
    if (key && key->type != SettingType::text)
        return refusedWrite(name, key->type, SettingType::text);
    return write(name, key, value.toStdString());
}

QCoro::Task<bool> SettingsStore::setInt(const QString &name, qint64 value)
{
    const SettingKey *key = settings_keys::find(name);
    if (key && key->type != SettingType::integer)
        return refusedWrite(name, key->type, SettingType::integer);
    return write(name, key, value);
}

QCoro::Task<bool> SettingsStore::remove(const QString &name)
{
    return write(name, settings_keys::find(name), std::nullopt);
}

std::optional<OrderedJson> SettingsStore::readJsonMap(const QString &name) const
{
    // Does not go through getString(name), which throws on a type mismatch; here a stored value
    // that is no text reads as none.
    const SettingKey *key = settings_keys::find(name);
    if (key && key->type == SettingType::text)
        return readJsonMap(static_cast<const TextSetting &>(*key));
    // A hand-edited file may hold a number or a list here: that is no object either.
    const OrderedJson *stored = find(name);
    if (!stored || !stored->is_string())
        return std::nullopt;
    return jsonMapOf(name, QString::fromStdString(stored->get<std::string>()));
}

QMap<QString, QString> SettingsStore::readStringMap(const QString &name) const
{
    return stringMapOf(name, getString(name));
}

// ------------------------------------------------------ decoding stored texts

std::optional<OrderedJson> SettingsStore::jsonMapOf(const QString &name, const std::optional<QString> &text) const
{
    if (!text)
        return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    JsonReadError error = JsonReadError::none;
    OrderedJson decoded = parseJsonBounded(bytes, &error);
    if (error == JsonReadError::tooDeep)
        qCWarning(lcCore).noquote() << "setting" << name << "is nested deeper than" << kMaxJsonDepth
                                    << "levels; read as absent";
    if (decoded.is_discarded() || !decoded.is_object())
        return std::nullopt;
    return decoded;
}

QMap<QString, QString> SettingsStore::stringMapOf(const QString &name, const std::optional<QString> &text) const
{
    // Nothing stored gives an empty map, while a stored text that cannot be decoded throws, so a
    // caller can tell the two apart.
    if (!text)
        return {};
    const QByteArray bytes = text->toUtf8();
    OrderedJson decoded;
    try {
        decoded = parseJsonBoundedOrThrow(bytes); // the parser's errors pass on
    } catch (const JsonNestingError &) {
        throw SettingsTypeError("setting \"" + name.toStdString() + "\" is nested too deeply");
    }
    if (!decoded.is_object())
        throw SettingsTypeError("setting \"" + name.toStdString() + "\" is not a JSON object");
    QMap<QString, QString> map;
    for (const auto &[entry, value] : decoded.items()) {
        // One entry of another type fails the whole map: {"a":"x","b":2} throws although "a" is a
        // text.
        if (!value.is_string())
            throw SettingsTypeError("setting \"" + name.toStdString() + "\" holds a value that is not a text");
        map.insert(QString::fromStdString(entry), QString::fromStdString(value.get<std::string>()));
    }
    return map;
}

// Writes made in one turn of the event loop are saved together; saves never
// overlap, and each one writes the memory copy as it is when it starts.
QCoro::Task<bool> SettingsStore::scheduleSave()
{
    // One completion serves all writes waiting for the same save: three setters called in a row
    // create it once, start one timer and get the same result.
    if (!m_nextSave)
        m_nextSave.emplace();
    const SharedCompletion<bool> completion = *m_nextSave;
    // A running save needs no timer, because saveLoop() looks at m_nextSave again after each pass.
    if (!m_saving && !m_saveScheduled) {
        m_saveScheduled = true;
        // A zero timeout fires once control is back in the event loop, when the other writes of
        // this turn are in memory. With the store as context, the callback is dropped if the store
        // is destroyed first.
        QTimer::singleShot(0, this, [this]() {
            m_saveScheduled = false;
            if (!m_saving)
                tasksOf(this).spawn(QStringLiteral("settings save"), [this]() { return saveLoop(); });
        });
    }
    return completion.wait();
}

QCoro::Task<> SettingsStore::saveLoop()
{
    // The store may be destroyed during the await, so only local variables are used after it until
    // self has been tested.
    QPointer<SettingsStore> self(this);
    m_saving = true;
    while (self && m_nextSave) {
        // Emptied before the save starts, so a write made during the await gets a new completion
        // and a further pass, not the result of a save that lacked its value.
        SharedCompletion<bool> completion = *std::exchange(m_nextSave, std::nullopt);
        bool ok = true;
        try {
            co_await m_backend->saveAll(m_values);
        } catch (...) {
            // A failed save is not repeated by itself; the values stay in memory and go out with
            // the next write.
            ok = false;
            qCWarning(lcCore).noquote() << "settings write failed:" << describeException(std::current_exception());
        }
        completion.complete(ok);
    }
    if (self)
        m_saving = false;
}

// ------------------------------------------------------ SettingsStoreLoader

SettingsStoreLoader::SettingsStoreLoader(std::shared_ptr<PreferencesBackend> backend) : m_backend(std::move(backend)) {}

QCoro::Task<std::shared_ptr<SettingsStore>> SettingsStoreLoader::load()
{
    if (m_store)
        co_return std::shared_ptr<SettingsStore>(m_store); // a copy: co_return moves lvalues
    co_return co_await m_flight.run([this]() { return loadOnce(); });
}

QCoro::Task<std::shared_ptr<SettingsStore>> SettingsStoreLoader::loadOnce()
{
    // If this throws, m_store stays empty and a later load() reads the backend again.
    OrderedJson values = co_await m_backend->loadAll();
    if (!m_store)
        m_store = std::make_shared<SettingsStore>(m_backend, std::move(values));
    co_return std::shared_ptr<SettingsStore>(m_store);
}

void startSettingsWrite(std::shared_ptr<SettingsStore> store, const TextSetting &setting, std::optional<QString> value)
{
    if (!store)
        return;
    // The setter changes memory right here, so the caller sees the new value on return; the
    // spawned task only waits for the result.
    QCoro::Task<bool> write = value ? store->setString(setting, *value) : store->remove(setting);
    tasksOf(store.get())
        .spawn(QStringLiteral("settings write"),
               [store, key = setting.text(), write = std::move(write)]() mutable -> QCoro::Task<> {
                   if (!co_await write)
                       qCWarning(lcCore).noquote() << "setting not saved:" << key;
               });
}

void maskSensitiveSettings(SettingsStore &store, const std::shared_ptr<Redactor> &redactor)
{
    if (!redactor)
        return;
    // The values held now; a new value is held before the old one is let
    // go, so that one that stays is never unmasked in between.
    auto held = std::make_shared<QStringList>();
    // The connection gets a copy of this lambda, so the list is shared between the copies. The
    // weak pointer keeps the store from prolonging the redactor's life.
    auto follow = [settings = &store, weak = std::weak_ptr<Redactor>(redactor), held]() {
        const std::shared_ptr<Redactor> masking = weak.lock();
        if (!masking)
            return;
        const QStringList now = settings->sensitiveValues();
        // With a and b held and b and c stored now, b and c are added before a and b are given up,
        // so b stays masked throughout.
        for (const QString &value : now)
            masking->holdSecret(value);
        for (const QString &value : std::as_const(*held))
            masking->releaseSecret(value);
        *held = now;
    };
    // The signal reports only changes, so values already loaded need this first call.
    follow();
    // The store is the connection's context: the lambda never outlives it.
    QObject::connect(&store, &SettingsStore::sensitiveValuesChanged, &store, follow);
}

QCoro::Task<std::shared_ptr<SettingsStore>> createSettingsStore()
{
    // Built on the first call, which fixes the path for the rest of the process. The loader keeps
    // its own shared pointer, so the store outlives its other users.
    static SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(JsonFilePreferences::defaultPath()));
    co_return co_await loader.load();
}

} // namespace norva
