#pragma once
// The client's keyed store of small settings: texts, integers and JSON
// documents under fixed keys. Reads come from an in-memory copy; a write
// changes the copy at once and is then saved by the preferences backend.
//
// The keys are declared in core/settings_keys.h (a SettingKey converts to
// the QString these functions take); each owner defines its value's layout.

#include "core/async.h"
#include "core/settings_keys.h"

#include <QCoro/QCoroTask>

#include <QMap>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace norva {

using OrderedJson = nlohmann::ordered_json;

// A stored value does not have the type a reader asked for.
class SettingsTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings could not be loaded at all.
class SettingsLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the values live between runs. Values are JSON scalars (text,
// integer, bool, double) or arrays of texts, keyed by setting name.
class PreferencesBackend {
public:
    virtual ~PreferencesBackend() = default;
    // The stored values as a JSON object; throws SettingsLoadError.
    virtual QCoro::Task<OrderedJson> loadAll() = 0;
    // Replaces the stored values; throws on failure.
    virtual QCoro::Task<> saveAll(OrderedJson values) = 0;
};

// One JSON file per user, replaced atomically on every save:
//   {"format": 1, "values": {"<key>": <value>, ...}}
// A file that is not such a document is kept beside it as
// "<name>.corrupt-<timestamp>" and the store starts empty.
class JsonFilePreferences : public PreferencesBackend {
public:
    explicit JsonFilePreferences(QString path);
    // "settings.json" in the per-user application-data folder.
    static QString defaultPath();

    QString path() const { return m_path; }
    QCoro::Task<OrderedJson> loadAll() override;
    QCoro::Task<> saveAll(OrderedJson values) override;

private:
    QString m_path;
};

class SettingsStore : public QObject {
    Q_OBJECT
public:
    SettingsStore(std::shared_ptr<PreferencesBackend> backend, OrderedJson values);
    ~SettingsStore() override;

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    bool contains(const QString &key) const;

    // The memory copy changes before these return; the task completes once
    // the backend has saved, with its success. Failures are logged.
    QCoro::Task<bool> setString(const QString &key, const QString &value);
    QCoro::Task<bool> setInt(const QString &key, qint64 value);
    QCoro::Task<bool> remove(const QString &key);

    // The stored text decoded as a JSON object; none for absent, undecodable
    // or non-object values, and for values nested deeper than kMaxJsonDepth
    // (logged).
    std::optional<OrderedJson> readJsonMap(const QString &key) const;
    // The stored text decoded as an object of texts; empty when absent.
    // Throws when the text is not JSON or holds something else (a text
    // nested too deeply is a SettingsTypeError).
    QMap<QString, QString> readStringMap(const QString &key) const;

private:
    QCoro::Task<bool> scheduleSave();
    QCoro::Task<> saveLoop();
    const OrderedJson *find(const QString &key) const;

    std::shared_ptr<PreferencesBackend> m_backend;
    OrderedJson m_values;
    std::optional<SharedCompletion<bool>> m_nextSave;
    bool m_saveScheduled = false;
    bool m_saving = false;
};

// Loads the store once: concurrent callers share the load, a failed load is
// forgotten so that the next call tries again.
class SettingsStoreLoader {
public:
    explicit SettingsStoreLoader(std::shared_ptr<PreferencesBackend> backend);
    QCoro::Task<std::shared_ptr<SettingsStore>> load();

private:
    QCoro::Task<std::shared_ptr<SettingsStore>> loadOnce();

    std::shared_ptr<PreferencesBackend> m_backend;
    std::shared_ptr<SettingsStore> m_store;
    SingleFlight<std::shared_ptr<SettingsStore>> m_flight;
};

// Changes `key` at once (removes it for no value) and saves it without
// waiting; a failed save is logged with the key. The store is kept alive
// until the save has ended.
void startSettingsWrite(std::shared_ptr<SettingsStore> store, const QString &key,
                        std::optional<QString> value);

// The process's store over the default preferences file.
QCoro::Task<std::shared_ptr<SettingsStore>> createSettingsStore();

} // namespace norva
