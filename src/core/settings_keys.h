#pragma once
// Every setting the client stores, declared once: its key (the name in the
// settings file), the type of its stored value, what an absent value means,
// and whether it is sensitive (never logged, never exported). The settings
// store takes the type from here and the redactor the sensitivity; readers and writers name
// settings only through these declarations; the owner of each value keeps
// the layout of what it stores.

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace norva {

enum class SettingType {
    text,    // a JSON text in the settings file
    integer, // a JSON integer in the settings file
};

// What every declaration has, whatever the type of its value.
struct SettingKey {
    const char *name;
    SettingType type;
    // What the value holds, and what a reader takes when it is absent.
    const char *holds;
    const char *whenAbsent;
    // Never logged (the redactor masks its value wherever it appears) and
    // never exported.
    bool sensitive = false;

    QLatin1StringView view() const { return QLatin1StringView(name); }
    QString text() const { return QString::fromLatin1(name); }
};

// A setting whose value is a text. The store's text reads and writes take
// only these, so that an integer setting cannot be read or written as a
// text: that does not compile.
struct TextSetting : SettingKey {
    constexpr TextSetting(const char *name, const char *holds, const char *whenAbsent, bool sensitive = false)
        : SettingKey{name, SettingType::text, holds, whenAbsent, sensitive}
    {
    }
};

// A setting whose value is an integer.
struct IntegerSetting : SettingKey {
    constexpr IntegerSetting(const char *name, const char *holds, const char *whenAbsent, bool sensitive = false)
        : SettingKey{name, SettingType::integer, holds, whenAbsent, sensitive}
    {
    }
};

namespace settings_keys {

// An absent value reads as none; its owner builds what whenAbsent says (the
// default record, the built-in host).
inline constexpr TextSetting vpnSettings{"vpn_settings", "JSON object: DNS server, network stack, memory limit",
                                         "the default VPN settings"};
inline constexpr TextSetting splitTunnel{"split_tunnel", "JSON object: the split-tunnel choices",
                                         "the default split-tunnel settings"};
inline constexpr TextSetting selectedServer{"selected_server",
                                            "JSON object: location id and gateway name; removed for no selection",
                                            "no selection (the best location)"};
inline constexpr TextSetting localeOverride{"locale_override", "the two-letter code of the language the user chose",
                                            "the system's languages"};
// Hashed before it leaves the machine: never in a log.
inline constexpr TextSetting deviceIdFallback{
    "device_id_fallback_uuid", "the device id made up where the system has none", "a new id is made and stored", true};
inline constexpr TextSetting ruleSetPaths{"rule_set_paths", "JSON object: rule-set tag -> path of the stored file",
                                          "no stored files"};
inline constexpr TextSetting ruleSetHashes{
    "rule_set_hashes", "JSON object: rule-set tag -> hex digest of the stored bytes", "no stored files"};
inline constexpr TextSetting actualizationBlob{
    "actualization_blob", "JSON object: the cached remote-configuration document", "the built-in configuration"};
inline constexpr TextSetting actualizationDomains{"actualization_domains", "JSON array of texts: the API hosts to try",
                                                  "the built-in host"};
inline constexpr IntegerSetting actualizationUpdatedAt{
    "actualization_updated_at", "milliseconds since the epoch of the last actualization", "never actualized"};

// Every declaration, for what goes over all settings (the sensitive ones).
inline constexpr std::array<const SettingKey *, 10> all{
    &vpnSettings,  &splitTunnel,   &selectedServer,    &localeOverride,       &deviceIdFallback,
    &ruleSetPaths, &ruleSetHashes, &actualizationBlob, &actualizationDomains, &actualizationUpdatedAt};

consteval bool namesAreUnique()
{
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            if (std::string_view(all[i]->name) == std::string_view(all[j]->name))
                return false;
        }
    }
    return true;
}
static_assert(namesAreUnique(), "two settings share a key");

// The declaration of `name`; null for a key the client does not store.
inline const SettingKey *find(QStringView name)
{
    for (const SettingKey *key : all) {
        if (name == QLatin1StringView(key->name))
            return key;
    }
    return nullptr;
}

} // namespace settings_keys
} // namespace norva
