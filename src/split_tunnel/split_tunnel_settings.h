#pragma once
// The user's split-tunnel choices, their stored form under "split_tunnel"
// and the notifier that holds and changes them.
//
// Stored form (compact JSON, keys in this order):
//   {"enabled":true,"mode":"bypassVpn","domains":[...],
//    "apps":[{"packageId":"...","name":"..."}],"ruleSets":["ru"]}
// Nothing stored (or text that is not a JSON object) loads as the default
// value; a stored object is read key by key, leniently (see fromStoredJson).

#include "core/provider.h"
#include "core/settings_keys.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace norva {

using OrderedJson = nlohmann::ordered_json;

class SettingsStore;

inline constexpr const char *kSplitTunnelKey = settings_keys::splitTunnel.name;
// The code of the Russian rule-set, enabled by default.
inline constexpr const char *kRussianRuleSetCode = "ru";

namespace split_routing {
Q_NAMESPACE
// Views name the values: SplitRouting.SplitMode.throughVpn.
QML_NAMED_ELEMENT(SplitRouting)

// Which way the listed entries go.
enum class SplitMode {
    bypassVpn,  // listed entries bypass the tunnel ("exclude")
    throughVpn, // only listed entries use the tunnel ("include")
};
Q_ENUM_NS(SplitMode)
} // namespace split_routing
using split_routing::SplitMode;

// "bypassVpn" / "throughVpn": the stored names.
QString splitModeName(SplitMode mode);

// One application in the list. Equal when name and package id are equal;
// the icon takes no part and is never stored.
struct SplitApp {
    QString name;
    QString packageId;              // on Windows the executable's file name
    std::optional<QByteArray> icon; // PNG bytes

    bool operator==(const SplitApp &other) const { return name == other.name && packageId == other.packageId; }
};
size_t qHash(const SplitApp &app, size_t seed = 0);

struct SplitTunnelSettings {
    bool enabled = true;
    SplitMode mode = SplitMode::bypassVpn;
    QStringList domains;                                      // trimmed, letter case as typed
    QList<SplitApp> apps;                                     // in the order they were added
    QStringList ruleSets{QLatin1String(kRussianRuleSetCode)}; // a set in insertion order

    bool operator==(const SplitTunnelSettings &) const = default;

    OrderedJson toJson() const;
    // The stored text: compact JSON with the keys in their fixed order.
    QString toStoredText() const;
    // Reads a stored object key by key: "enabled" absent -> false, an unknown
    // "mode" -> bypassVpn, "ruleSets" absent -> none, repeated codes once.
    // A member of another type counts as absent; list elements of another
    // type are skipped. Never throws.
    static SplitTunnelSettings fromStoredJson(const OrderedJson &object);
    // The value under "split_tunnel": the default value when nothing usable is stored.
    static SplitTunnelSettings load(const SettingsStore &store);
};

// Holds the current split-tunnel settings for the whole run and writes the
// whole value back after every change. Each operation is synchronous: the
// new value is published at once and its write is started, not awaited.
class SplitTunnelNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setSplitEnabled NOTIFY settingsChanged)
    Q_PROPERTY(norva::split_routing::SplitMode mode READ mode NOTIFY settingsChanged)
    Q_PROPERTY(QStringList domains READ domains NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList apps READ appsForViews NOTIFY settingsChanged)
    Q_PROPERTY(QStringList ruleSets READ ruleSets NOTIFY settingsChanged)
public:
    explicit SplitTunnelNotifier(std::shared_ptr<SettingsStore> store, QObject *parent = nullptr);

    const SplitTunnelSettings &settings() const { return m_settings; }
    bool enabled() const { return m_settings.enabled; }
    SplitMode mode() const { return m_settings.mode; }
    QStringList domains() const { return m_settings.domains; }
    QStringList ruleSets() const { return m_settings.ruleSets; }
    // Each app as {"name", "packageId"} for list views.
    QVariantList appsForViews() const;

    // These always save, also when nothing changes.
    void setSplitEnabled(bool enabled);
    void setSplitMode(SplitMode mode);
    void removeSplitDomain(const QString &entry);
    void addSplitApps(const QList<SplitApp> &apps);
    void removeSplitApp(const SplitApp &app);

    // These do nothing (no write) when they would change nothing.
    void addSplitDomain(const QString &entry);
    void addRussianRuleSet();
    void removeRuleSetCode(const QString &code);

    // Publishes `settings` and starts writing it under "split_tunnel".
    void saveSplitTunnelSettings(SplitTunnelSettings settings);

Q_SIGNALS:
    void settingsChanged();

private:
    std::shared_ptr<SettingsStore> m_store;
    SplitTunnelSettings m_settings;
};

// The notifier of the run, rebuilt (and loaded again) when the settings
// store provider changes.
extern const NotifierProvider<SplitTunnelNotifier> splitTunnelSettingsProvider;

} // namespace norva
