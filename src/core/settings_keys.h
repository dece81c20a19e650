#pragma once
// Every setting the client stores, declared once: its key (the name in the
// settings file), the type of its stored value, what an absent value means,
// and whether it is sensitive (never logged, never exported). Readers and
// writers name settings only through these declarations; the owner of each
// value keeps the layout of what it stores.

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <string_view>

namespace norva {

enum class SettingType {
    text,    // a JSON text in the settings file
    integer, // a JSON integer in the settings file
};

struct SettingKey {
    const char *name;
    SettingType type;
    // What the value holds, and what a reader takes when it is absent.
    const char *holds;
    const char *whenAbsent;
    bool sensitive = false;

    QLatin1StringView view() const { return QLatin1StringView(name); }
    QString text() const { return QString::fromLatin1(name); }
    operator QString() const { return text(); }
};

namespace settings_keys {

inline constexpr SettingKey vpnSettings{
    "vpn_settings", SettingType::text, "JSON object: DNS server, network stack, memory limit",
    "the default VPN settings"};
inline constexpr SettingKey splitTunnel{
    "split_tunnel", SettingType::text, "JSON object: the split-tunnel choices", "the default split-tunnel settings"};
inline constexpr SettingKey selectedServer{
    "selected_server", SettingType::text, "JSON object: location id and gateway name; removed for no selection",
    "no selection (the best location)"};
inline constexpr SettingKey localeOverride{
    "locale_override", SettingType::text, "the two-letter code of the language the user chose",
    "the system's languages"};
// Hashed before it leaves the machine: never in a log.
inline constexpr SettingKey deviceIdFallback{
    "device_id_fallback_uuid", SettingType::text, "the device id made up where the system has none",
    "a new id is made and stored", true};
inline constexpr SettingKey ruleSetPaths{
    "rule_set_paths", SettingType::text, "JSON object: rule-set tag -> path of the stored file", "no stored files"};
inline constexpr SettingKey ruleSetHashes{
    "rule_set_hashes", SettingType::text, "JSON object: rule-set tag -> hex digest of the stored bytes",
    "no stored files"};
inline constexpr SettingKey actualizationBlob{
    "actualization_blob", SettingType::text, "JSON object: the cached remote-configuration document",
    "the built-in configuration"};
inline constexpr SettingKey actualizationDomains{
    "actualization_domains", SettingType::text, "JSON array of texts: the API hosts to try", "the built-in host"};
inline constexpr SettingKey actualizationUpdatedAt{
    "actualization_updated_at", SettingType::integer, "milliseconds since the epoch of the last actualization",
    "never actualized"};

inline constexpr std::array all{vpnSettings,  splitTunnel,   selectedServer,    localeOverride,
                                deviceIdFallback, ruleSetPaths, ruleSetHashes, actualizationBlob,
                                actualizationDomains, actualizationUpdatedAt};

consteval bool namesAreUnique()
{
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            if (std::string_view(all[i].name) == std::string_view(all[j].name))
                return false;
        }
    }
    return true;
}
static_assert(namesAreUnique(), "two settings share a key");

// The declaration of `name`; null for a key the client does not store.
inline const SettingKey *find(QStringView name)
{
    for (const SettingKey &key : all) {
        if (name == QLatin1StringView(key.name))
            return &key;
    }
    return nullptr;
}

} // namespace settings_keys
} // namespace norva
