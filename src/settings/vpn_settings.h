#pragma once
// The VPN options: the tunnel's DNS server, the tunnel core's network stack
// and its memory limit, stored under "vpn_settings".
//
// Stored form (compact JSON, keys in this order):
//   {"dns":"google","networkStack":"mixed","memoryLimit":false}
// Reading is lenient: a missing, null, mistyped or unknown member takes its
// default, and text that is not a JSON object gives the default value.

#include "core/provider.h"
#include "core/settings_keys.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>

namespace norva {

using OrderedJson = nlohmann::ordered_json;

class SettingsStore;

inline constexpr const char *kVpnSettingsKey = settings_keys::vpnSettings.name;

// The DNS servers on offer, in the order the pickers show them.
enum class DnsOption { google, cloudflare, adguard };
inline constexpr int kDnsOptionCount = 3;
QString dnsOptionName(DnsOption option);    // "google"
QString dnsOptionLabel(DnsOption option);   // "Google"
QString dnsOptionAddress(DnsOption option); // "8.8.8.8"
QString dnsOptionText(DnsOption option);    // "DnsOption.google"

// The tunnel core's network stacks; the name is stored, shown and sent.
enum class NetworkStack { mixed, gvisor, system };
inline constexpr int kNetworkStackCount = 3;
QString networkStackName(NetworkStack stack); // "mixed"
QString networkStackText(NetworkStack stack); // "NetworkStack.mixed"

struct VpnSettings {
    DnsOption dns = DnsOption::google;
    NetworkStack networkStack = NetworkStack::mixed;
    bool memoryLimit = false;

    bool operator==(const VpnSettings &) const = default;

    OrderedJson toJson() const;
    QString toStoredText() const;
    // Never throws; anything unusable takes its default.
    static VpnSettings fromStoredJson(const OrderedJson &object);
    static VpnSettings load(const SettingsStore &store);
};

// Holds the VPN options for the whole run. Each setter publishes the new
// value at once and starts its write without waiting; setters do not
// compare with the current value (callers call them for a real change).
class VpnSettingsNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(int dns READ dnsIndex NOTIFY settingsChanged)
    Q_PROPERTY(QString dnsAddress READ dnsAddress NOTIFY settingsChanged)
    Q_PROPERTY(int networkStack READ networkStackIndex NOTIFY settingsChanged)
    Q_PROPERTY(QString networkStackName READ currentNetworkStackName NOTIFY settingsChanged)
    Q_PROPERTY(bool memoryLimit READ memoryLimit NOTIFY settingsChanged)
    // The pickers' rows: "Google · 8.8.8.8", ... and "mixed", ...
    Q_PROPERTY(QStringList dnsChoices READ dnsChoices CONSTANT)
    Q_PROPERTY(QStringList networkStackChoices READ networkStackChoices CONSTANT)
public:
    explicit VpnSettingsNotifier(std::shared_ptr<SettingsStore> store, QObject *parent = nullptr);

    const VpnSettings &settings() const { return m_settings; }
    int dnsIndex() const { return static_cast<int>(m_settings.dns); }
    QString dnsAddress() const { return dnsOptionAddress(m_settings.dns); }
    int networkStackIndex() const { return static_cast<int>(m_settings.networkStack); }
    QString currentNetworkStackName() const { return networkStackName(m_settings.networkStack); }
    bool memoryLimit() const { return m_settings.memoryLimit; }
    static QStringList dnsChoices();
    static QStringList networkStackChoices();

    void setDnsOption(DnsOption option);
    void setNetworkStack(NetworkStack stack);
    void setMemoryLimit(bool flag);
    // By position in dnsChoices() / networkStackChoices(): an index out of
    // range is ignored.
    void setDnsOptionIndex(int index);
    void setNetworkStackIndex(int index);

    // Publishes `settings` and starts writing it under "vpn_settings".
    void saveVpnSettings(VpnSettings settings);

Q_SIGNALS:
    void settingsChanged();

private:
    std::shared_ptr<SettingsStore> m_store;
    VpnSettings m_settings;
};

extern const NotifierProvider<VpnSettingsNotifier> vpnSettingsProvider;

} // namespace norva
