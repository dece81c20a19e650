#include "core/settings_store.h"

#include "core/bounded_json.h"
#include "core/logging.h"
#include "core/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace norva {

namespace {
constexpr int kFormat = 1;

std::string keyOf(const QString &key)
{
    return key.toStdString();
}
} // namespace

// ------------------------------------------------------- JsonFilePreferences

JsonFilePreferences::JsonFilePreferences(QString path) : m_path(std::move(path)) {}

QString JsonFilePreferences::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("settings.json"));
}

QCoro::Task<OrderedJson> JsonFilePreferences::loadAll()
{
    QFile file(m_path);
    if (!file.exists())
        co_return OrderedJson::object();
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsLoadError("cannot read settings file " + m_path.toStdString() + ": "
                                + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SettingsLoadError("cannot read settings file " + m_path.toStdString() + ": "
                                + file.errorString().toStdString());
    file.close();

    QString problem;
    JsonReadError error = JsonReadError::none;
    OrderedJson document = parseJsonBounded(bytes, &error);
    if (error == JsonReadError::tooDeep)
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
    if (!QFile::rename(m_path, aside))
        throw SettingsLoadError("settings file " + m_path.toStdString() + " is damaged ("
                                + problem.toStdString() + ") and could not be moved aside");
    qCWarning(lcSettings).noquote() << "settings file is damaged (" + problem + "); kept as" << aside
                                    << "and starting with defaults";
    co_return OrderedJson::object();
}

QCoro::Task<> JsonFilePreferences::saveAll(OrderedJson values)
{
    const QFileInfo info(m_path);
    if (!makePrivateFolder(info.absolutePath()))
        throw std::runtime_error("cannot create folder " + info.absolutePath().toStdString());
    OrderedJson document = OrderedJson::object();
    document["format"] = kFormat;
    document["values"] = std::move(values);
    const std::string text = document.dump(2);

    // QSaveFile writes a temporary file, flushes it to disk and renames it
    // over the old one, so a crash never leaves a half-written file.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || !makePrivate(file))
        throw std::runtime_error("cannot write " + m_path.toStdString() + ": " + file.errorString().toStdString());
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

SettingsStore::~SettingsStore()
{
    // A change made just before exit still reaches the backend; the file
    // backend saves synchronously.
    if (m_nextSave && !m_saving) {
        try {
            m_backend->saveAll(m_values);
        } catch (...) {
            qCWarning(lcSettings).noquote() << "settings write failed:"
                                            << describeException(std::current_exception());
        }
    }
}

const OrderedJson *SettingsStore::find(const QString &key) const
{
    auto it = m_values.find(keyOf(key));
    return it == m_values.end() ? nullptr : &*it;
}

bool SettingsStore::contains(const QString &key) const
{
    return find(key) != nullptr;
}

std::optional<QString> SettingsStore::getString(const QString &key) const
{
    const OrderedJson *value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw SettingsTypeError("setting \"" + key.toStdString() + "\" is not a text");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> SettingsStore::getInt(const QString &key) const
{
    const OrderedJson *value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        throw SettingsTypeError("setting \"" + key.toStdString() + "\" is not an integer");
    return value->get<qint64>();
}

QCoro::Task<bool> SettingsStore::setString(const QString &key, const QString &value)
{
    m_values[keyOf(key)] = value.toStdString();
    return scheduleSave();
}

QCoro::Task<bool> SettingsStore::setInt(const QString &key, qint64 value)
{
    m_values[keyOf(key)] = value;
    return scheduleSave();
}

QCoro::Task<bool> SettingsStore::remove(const QString &key)
{
    m_values.erase(keyOf(key));
    return scheduleSave();
}

std::optional<OrderedJson> SettingsStore::readJsonMap(const QString &key) const
{
    // A hand-edited file may hold a number or a list here: that is no object either.
    const OrderedJson *stored = find(key);
    if (!stored || !stored->is_string())
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromStdString(stored->get<std::string>());
    JsonReadError error = JsonReadError::none;
    OrderedJson decoded = parseJsonBounded(bytes, &error);
    if (error == JsonReadError::tooDeep)
        qCWarning(lcSettings).noquote() << "setting" << key << "is nested deeper than" << kMaxJsonDepth
                                        << "levels; read as absent";
    if (decoded.is_discarded() || !decoded.is_object())
        return std::nullopt;
    return decoded;
}

QMap<QString, QString> SettingsStore::readStringMap(const QString &key) const
{
    const auto text = getString(key);
    if (!text)
        return {};
    const QByteArray bytes = text->toUtf8();
    OrderedJson decoded;
    try {
        decoded = parseJsonBoundedOrThrow(bytes); // the parser's errors pass on
    } catch (const JsonNestingError &) {
        throw SettingsTypeError("setting \"" + key.toStdString() + "\" is nested too deeply");
    }
    if (!decoded.is_object())
        throw SettingsTypeError("setting \"" + key.toStdString() + "\" is not a JSON object");
    QMap<QString, QString> map;
    for (const auto &[name, value] : decoded.items()) {
        if (!value.is_string())
            throw SettingsTypeError("setting \"" + key.toStdString() + "\" holds a value that is not a text");
        map.insert(QString::fromStdString(name), QString::fromStdString(value.get<std::string>()));
    }
    return map;
}

// Writes made in one turn of the event loop are saved together; saves never
// overlap, and each one writes the memory copy as it is when it starts.
QCoro::Task<bool> SettingsStore::scheduleSave()
{
    if (!m_nextSave)
        m_nextSave.emplace();
    const SharedCompletion<bool> completion = *m_nextSave;
    if (!m_saving && !m_saveScheduled) {
        m_saveScheduled = true;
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
    QPointer<SettingsStore> self(this);
    m_saving = true;
    while (self && m_nextSave) {
        SharedCompletion<bool> completion = *std::exchange(m_nextSave, std::nullopt);
        bool ok = true;
        try {
            co_await m_backend->saveAll(m_values);
        } catch (...) {
            ok = false;
            qCWarning(lcSettings).noquote() << "settings write failed:"
                                            << describeException(std::current_exception());
        }
        completion.complete(ok);
    }
    if (self)
        m_saving = false;
}

// ------------------------------------------------------ SettingsStoreLoader

SettingsStoreLoader::SettingsStoreLoader(std::shared_ptr<PreferencesBackend> backend)
    : m_backend(std::move(backend))
{
}

QCoro::Task<std::shared_ptr<SettingsStore>> SettingsStoreLoader::load()
{
    if (m_store)
        co_return std::shared_ptr<SettingsStore>(m_store); // a copy: co_return moves lvalues
    co_return co_await m_flight.run([this]() { return loadOnce(); });
}

QCoro::Task<std::shared_ptr<SettingsStore>> SettingsStoreLoader::loadOnce()
{
    OrderedJson values = co_await m_backend->loadAll();
    if (!m_store)
        m_store = std::make_shared<SettingsStore>(m_backend, std::move(values));
    co_return std::shared_ptr<SettingsStore>(m_store);
}

void startSettingsWrite(std::shared_ptr<SettingsStore> store, const QString &key,
                        std::optional<QString> value)
{
    if (!store)
        return;
    QCoro::Task<bool> write = value ? store->setString(key, *value) : store->remove(key);
    tasksOf(store.get()).spawn(QStringLiteral("settings write"),
                  [store, key, write = std::move(write)]() mutable -> QCoro::Task<> {
                      if (!co_await write)
                          qCWarning(lcSettings).noquote() << "setting not saved:" << key;
                  });
}

QCoro::Task<std::shared_ptr<SettingsStore>> createSettingsStore()
{
    static SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(JsonFilePreferences::defaultPath()));
    co_return co_await loader.load();
}

} // namespace norva
