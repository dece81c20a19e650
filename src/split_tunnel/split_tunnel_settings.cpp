/*
 * Holds the split-tunnel choices in memory, changes them on request and turns them into stored
 * JSON and back. At construction the notifier gets its value through load and fromStoredJson,
 * which skip unusable members instead of failing. Each editing method copies the current settings,
 * alters the copy and hands it to saveSplitTunnelSettings, where the write is started, the value
 * replaced and settingsChanged emitted. Since an edit starts from the whole value in memory,
 * successive edits build on each other without waiting for a write.
 */
#include "split_tunnel/split_tunnel_settings.h"

#include "core/json_members.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "split_tunnel/split_entries.h"
#include "split_tunnel/split_tunnel_logging.h"

#include <QHashFunctions>
#include <QVariantMap>

namespace norva {

namespace {

// A member of another kind than read is logged and counts as absent.
void ignoreMistypedSplitSetting(const char *key)
{
    qCWarning(lcSplitTunnel).noquote() << "stored split-tunnel setting ignored: wrong type of" << key;
}

QStringList textsOf(const OrderedJson *array, const char *key)
{
    // A null array stands for a member that was absent or of the wrong type, and gives an empty
    // list.
    if (!array)
        return {};
    return textElements(*array, [key] {
        qCWarning(lcSplitTunnel).noquote() << "stored split-tunnel entry ignored: not a text in" << key;
    });
}

} // namespace

QString splitModeName(SplitMode mode)
{
    return mode == SplitMode::throughVpn ? QStringLiteral("throughVpn") : QStringLiteral("bypassVpn");
}

// Hashes the same two fields that operator== compares. Mixing in the icon would give equal apps
// different hashes and break lookups in hashed containers.
size_t qHash(const SplitApp &app, size_t seed)
{
    return qHashMulti(seed, app.name, app.packageId);
}

OrderedJson SplitTunnelSettings::toJson() const
{
    // ordered_json keeps insertion order, so the order of these assignments is the key order of
    // the stored text. Each array is created before its loop, so an empty list is written as []
    // rather than left out. The key names must stay the same as those fromStoredJson reads.
    OrderedJson json = OrderedJson::object();
    json["enabled"] = enabled;
    json["mode"] = splitModeName(mode).toStdString();
    json["domains"] = OrderedJson::array();
    for (const QString &domain : domains)
        json["domains"].push_back(domain.toStdString());
    json["apps"] = OrderedJson::array();
    for (const SplitApp &app : apps) {
        OrderedJson entry = OrderedJson::object();
        entry["packageId"] = app.packageId.toStdString();
        entry["name"] = app.name.toStdString();
        json["apps"].push_back(std::move(entry));
    }
    json["ruleSets"] = OrderedJson::array();
    for (const QString &code : ruleSets)
        json["ruleSets"].push_back(code.toStdString());
    return json;
}

QString SplitTunnelSettings::toStoredText() const
{
    return QString::fromStdString(toJson().dump());
}

SplitTunnelSettings SplitTunnelSettings::fromStoredJson(const OrderedJson &object)
{
    using Type = OrderedJson::value_t;
    // The struct defaults describe a store with nothing in it, so members that read differently
    // when absent from a stored object are set by hand below. A stored {} gives enabled false and
    // no rule sets, while an empty store gives enabled true and "ru".
    SplitTunnelSettings settings;
    const OrderedJson *enabled = memberOfType(object, "enabled", Type::boolean, ignoreMistypedSplitSetting);
    settings.enabled = enabled && enabled->get<bool>();

    settings.mode = SplitMode::bypassVpn;
    if (const OrderedJson *mode = memberOfType(object, "mode", Type::string, ignoreMistypedSplitSetting)) {
        // The comparison is exact: "throughvpn" would leave the mode at bypassVpn.
        if (stringText(*mode) == splitModeName(SplitMode::throughVpn))
            settings.mode = SplitMode::throughVpn;
    }

    settings.domains = textsOf(memberOfType(object, "domains", Type::array, ignoreMistypedSplitSetting), "domains");

    if (const OrderedJson *apps = memberOfType(object, "apps", Type::array, ignoreMistypedSplitSetting)) {
        for (const auto &element : *apps) {
            if (!element.is_object()) {
                qCWarning(lcSplitTunnel) << "stored split-tunnel app ignored: not an object";
                continue;
            }
            SplitApp app;
            app.packageId = textOrEmpty(element, "packageId");
            app.name = textOrEmpty(element, "name");
            settings.apps.append(app);
        }
    }

    // Drops the default "ru" first, otherwise a user who removed it would get it back on the next
    // load. The loop then keeps the first of repeated codes, so ["ru","ru"] is read as one "ru".
    settings.ruleSets.clear();
    for (const QString &code :
         textsOf(memberOfType(object, "ruleSets", Type::array, ignoreMistypedSplitSetting), "ruleSets")) {
        if (!settings.ruleSets.contains(code))
            settings.ruleSets.append(code);
    }
    return settings;
}

SplitTunnelSettings SplitTunnelSettings::load(const SettingsStore &store)
{
    const std::optional<OrderedJson> stored = store.readJsonMap(settings_keys::splitTunnel);
    return stored ? fromStoredJson(*stored) : SplitTunnelSettings();
}

// ------------------------------------------------------ SplitTunnelNotifier

SplitTunnelNotifier::SplitTunnelNotifier(std::shared_ptr<SettingsStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store)),
      m_settings(m_store ? SplitTunnelSettings::load(*m_store) : SplitTunnelSettings())
{
}

QVariantList SplitTunnelNotifier::appsForViews() const
{
    QVariantList list;
    for (const SplitApp &app : m_settings.apps)
        list.append(QVariantMap{{QStringLiteral("name"), app.name}, {QStringLiteral("packageId"), app.packageId}});
    return list;
}

// The order matters: the text is made before the settings are moved from, and m_settings is
// replaced before the signal, so a handler that reads the notifier sees the new value. The signal
// does not tell that the write has finished.
void SplitTunnelNotifier::saveSplitTunnelSettings(SplitTunnelSettings settings)
{
    startSettingsWrite(m_store, settings_keys::splitTunnel, settings.toStoredText());
    m_settings = std::move(settings);
    Q_EMIT settingsChanged();
}

void SplitTunnelNotifier::setSplitEnabled(bool enabled)
{
    SplitTunnelSettings next = m_settings;
    next.enabled = enabled;
    saveSplitTunnelSettings(std::move(next));
}

void SplitTunnelNotifier::setSplitMode(SplitMode mode)
{
    SplitTunnelSettings next = m_settings;
    next.mode = mode;
    saveSplitTunnelSettings(std::move(next));
}

void SplitTunnelNotifier::addSplitDomain(const QString &entry)
{
    const QString trimmed = trimSplitWhiteSpace(entry);
    // Duplicates are looked for with the trimmed text, the form in which entries are kept. The
    // comparison is case-sensitive, so entries that differ in letter case count as two.
    if (!isValidSplitEntry(trimmed) || m_settings.domains.contains(trimmed))
        return;
    SplitTunnelSettings next = m_settings;
    next.domains.append(trimmed);
    saveSplitTunnelSettings(std::move(next));
}

void SplitTunnelNotifier::removeSplitDomain(const QString &entry)
{
    SplitTunnelSettings next = m_settings;
    // Matches the entry exactly and without trimming, so callers pass it as it appears in domains.
    next.domains.removeAll(entry);
    saveSplitTunnelSettings(std::move(next));
}

void SplitTunnelNotifier::addSplitApps(const QList<SplitApp> &apps)
{
    SplitTunnelSettings next = m_settings;
    for (const SplitApp &app : apps) {
        // Checks the growing copy rather than m_settings, so an app given twice in one call is
        // also added once. Two apps with the same package id but different names are both kept,
        // because equality takes in the name.
        if (!next.apps.contains(app))
            next.apps.append(app);
    }
    saveSplitTunnelSettings(std::move(next));
}

void SplitTunnelNotifier::removeSplitApp(const SplitApp &app)
{
    SplitTunnelSettings next = m_settings;
    next.apps.removeAll(app);
    saveSplitTunnelSettings(std::move(next));
}

void SplitTunnelNotifier::addRussianRuleSet()
{
    const QString code = QLatin1String(kRussianRuleSetCode);
    // Together with the duplicate check in fromStoredJson, this keeps ruleSets free of repeated
    // codes.
    if (m_settings.ruleSets.contains(code))
        return;
    SplitTunnelSettings next = m_settings;
    next.ruleSets.append(code);
    saveSplitTunnelSettings(std::move(next));
}

void SplitTunnelNotifier::removeRuleSetCode(const QString &code)
{
    if (!m_settings.ruleSets.contains(code))
        return;
    SplitTunnelSettings next = m_settings;
    next.ruleSets.removeAll(code);
    saveSplitTunnelSettings(std::move(next));
}

const NotifierProvider<SplitTunnelNotifier> splitTunnelSettingsProvider("splitTunnelSettingsProvider", [](Ref ref) {
    return std::make_unique<SplitTunnelNotifier>(ref.read(settingsStoreProvider));
});

} // namespace norva
