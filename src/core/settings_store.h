#pragma once
// The client's keyed store of small settings: texts, integers and JSON
// documents under fixed keys. Reads come from an in-memory copy; a write
// changes the copy at once and is then saved by the preferences backend.
//
// The keys are declared in core/settings_keys.h, and the store takes each
// value's type from its declaration: a text setting is read and written only
// as a text, an integer setting only as an integer (anything else does not
// compile), and a stored value of another type (a hand-edited file) reads as
// absent, logged once. Each owner defines its
// value's layout.

#include "core/async.h"
#include "core/settings_keys.h"

#include <QCoro/QCoroTask>

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace norva {

using OrderedJson = nlohmann::ordered_json;

// A value is not of the form a reader asked for: a stored JSON text that is
// not an object of texts, or (by name) a type the setting is not declared as.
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
    // Whether saveAll() can store these values (a size limit of the medium).
    virtual bool canStore(const OrderedJson &values) const
    {
        Q_UNUSED(values);
        return true;
    }
};

// One JSON file per user, replaced atomically on every save:
//   {"format": 1, "values": {"<key>": <value>, ...}}
// A file that is not such a document is kept beside it as
// "<name>.corrupt-<timestamp>" and the store starts empty.
class JsonFilePreferences : public PreferencesBackend {
public:
    // The largest settings file read (a few KiB in use): a larger one is
    // treated as damaged, and a save that would be larger is refused, so the
    // store never writes a file it would not read back.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    explicit JsonFilePreferences(QString path);
    // "settings.json" in the per-user application-data folder.
    static QString defaultPath();

    QString path() const { return m_path; }
    QCoro::Task<OrderedJson> loadAll() override;
    QCoro::Task<> saveAll(OrderedJson values) override;
    bool canStore(const OrderedJson &values) const override;

private:
    QString m_path;
};

class SettingsStore : public QObject {
    Q_OBJECT
public:
    SettingsStore(std::shared_ptr<PreferencesBackend> backend, OrderedJson values);
    ~SettingsStore() override;

    // The stored value; none when it is absent or of another type (the
    // latter logged once per setting).
    std::optional<QString> getString(const TextSetting &key) const;
    std::optional<qint64> getInt(const IntegerSetting &key) const;
    // Whether anything is stored under the key, of whatever type.
    bool contains(const SettingKey &key) const;

    // The memory copy changes before these return; the task completes once
    // the backend has saved, with its success. Failures are logged.
    QCoro::Task<bool> setString(const TextSetting &key, const QString &value);
    QCoro::Task<bool> setInt(const IntegerSetting &key, qint64 value);
    QCoro::Task<bool> remove(const SettingKey &key);

    // The stored text decoded as a JSON object; none for absent, undecodable
    // or non-object values, and for values nested deeper than kMaxJsonDepth
    // (logged).
    std::optional<OrderedJson> readJsonMap(const TextSetting &key) const;
    // The stored text decoded as an object of texts; empty when absent.
    // Throws when the text is not JSON or holds something else (a text
    // nested too deeply is a SettingsTypeError).
    QMap<QString, QString> readStringMap(const TextSetting &key) const;

    // The same by name, for names known only at run time (tests, tools).
    // A declared name behaves as its declaration, except that asking for
    // another type than the declared one throws SettingsTypeError and
    // writing one is refused (logged; the task yields false). A name the
    // client does not declare has neither type nor default: a value of
    // another type than asked throws SettingsTypeError.
    std::optional<QString> getString(const QString &name) const;
    std::optional<qint64> getInt(const QString &name) const;
    bool contains(const QString &name) const;
    QCoro::Task<bool> setString(const QString &name, const QString &value);
    QCoro::Task<bool> setInt(const QString &name, qint64 value);
    QCoro::Task<bool> remove(const QString &name);
    std::optional<OrderedJson> readJsonMap(const QString &name) const;
    QMap<QString, QString> readStringMap(const QString &name) const;

    // The stored values of the settings declared sensitive, in declaration
    // order (texts only; what reads as absent is left out).
    QStringList sensitiveValues() const;

Q_SIGNALS:
    // A setting declared sensitive was written or removed.
    void sensitiveValuesChanged();

private:
    QCoro::Task<bool> scheduleSave();
    QCoro::Task<> saveLoop();
    // Stores `value` (removes the key for none); `declared` is null for a
    // name the client does not declare.
    QCoro::Task<bool> write(const QString &name, const SettingKey *declared, std::optional<OrderedJson> value);
    const OrderedJson *find(const QString &key) const;
    const OrderedJson *findAs(const SettingKey &key) const;
    QMap<QString, QString> stringMapOf(const QString &name, const std::optional<QString> &text) const;
    std::optional<OrderedJson> jsonMapOf(const QString &name, const std::optional<QString> &text) const;

    std::shared_ptr<PreferencesBackend> m_backend;
    OrderedJson m_values;
    // Settings whose stored value of the wrong type was reported already.
    mutable QSet<QString> m_reportedTypes;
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
void startSettingsWrite(std::shared_ptr<SettingsStore> store, const TextSetting &key, std::optional<QString> value);

class Redactor;
// Keeps `redactor` masking the values of the settings declared sensitive
// (settings_keys.h) for as long as the store lives, following their
// changes: such a value never reaches the log, whatever line carries it.
void maskSensitiveSettings(SettingsStore &store, const std::shared_ptr<Redactor> &redactor);

// The process's store over the default preferences file.
QCoro::Task<std::shared_ptr<SettingsStore>> createSettingsStore();

} // namespace norva
