/*
 * Turns the VPN options into stored text and back, and holds the current value for the pickers.
 * The name functions serve both directions: toJson() writes their results and fromStoredJson()
 * reads members back by the same functions, so renaming a value makes text stored under the old
 * name fall back to the default. The setters funnel into saveVpnSettings(), which starts the
 * write, replaces the held value and then signals.
 */
#include "settings/vpn_settings.h"

#include "core/json_members.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"

namespace norva {

QString dnsOptionName(DnsOption option)
{
    // There is no default label, so a compiler can warn when a new enumerator is not handled. The
    // google case shares the return after the switch, which also catches a value outside the enum.
    switch (option) {
    case DnsOption::cloudflare:
        return QStringLiteral("cloudflare");
    case DnsOption::adguard:
        return QStringLiteral("adguard");
    case DnsOption::google:
        break;
    }
    return QStringLiteral("google");
}

QString dnsOptionLabel(DnsOption option)
{
    switch (option) {
    case DnsOption::cloudflare:
        return QStringLiteral("Cloudflare");
    case DnsOption::adguard:
        return QStringLiteral("AdGuard");
    case DnsOption::google:
        break;
    }
    return QStringLiteral("Google");
}

QString dnsOptionAddress(DnsOption option)
{
    switch (option) {
    case DnsOption::cloudflare:
        return QStringLiteral("1.1.1.1");
    case DnsOption::adguard:
        return QStringLiteral("94.140.14.14");
    case DnsOption::google:
        break;
    }
    return QStringLiteral("8.8.8.8");
}

QString dnsOptionText(DnsOption option)
{
    return QStringLiteral("DnsOption.") + dnsOptionName(option);
}

QString networkStackName(NetworkStack stack)
{
    switch (stack) {
    case NetworkStack::gvisor:
        return QStringLiteral("gvisor");
    case NetworkStack::system:
        return QStringLiteral("system");
    case NetworkStack::mixed:
        break;
    }
    return QStringLiteral("mixed");
}

QString networkStackText(NetworkStack stack)
{
    return QStringLiteral("NetworkStack.") + networkStackName(stack);
}

OrderedJson VpnSettings::toJson() const
{
    // ordered_json keeps insertion order, so the order of these assignments is the key order of
    // the stored text.
    OrderedJson json = OrderedJson::object();
    json["dns"] = dnsOptionName(dns).toStdString();
    json["networkStack"] = networkStackName(networkStack).toStdString();
    json["memoryLimit"] = memoryLimit;
    return json;
}

QString VpnSettings::toStoredText() const
{
    return QString::fromStdString(toJson().dump());
}

VpnSettings VpnSettings::fromStoredJson(const OrderedJson &object)
{
    VpnSettings settings;
    settings.dns = namedMember<DnsOption, kDnsOptionCount>(object, "dns", DnsOption::google, dnsOptionName);
    settings.networkStack = namedMember<NetworkStack, kNetworkStackCount>(object, "networkStack", NetworkStack::mixed,
                                                                          networkStackName);
    // The client always writes a boolean; anything else counts as absent.
    settings.memoryLimit = flagMember(object, "memoryLimit");
    return settings;
}

VpnSettings VpnSettings::load(const SettingsStore &store)
{
    const std::optional<OrderedJson> stored = store.readJsonMap(settings_keys::vpnSettings);
    // With nothing stored, the member initialisers of VpnSettings supply the same defaults that
    // fromStoredJson() uses for single members.
    return stored ? fromStoredJson(*stored) : VpnSettings();
}

// ------------------------------------------------------ VpnSettingsNotifier

VpnSettingsNotifier::VpnSettingsNotifier(std::shared_ptr<SettingsStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_settings(m_store ? VpnSettings::load(*m_store) : VpnSettings())
{
}

QStringList VpnSettingsNotifier::dnsChoices()
{
    QStringList choices;
    for (int i = 0; i < kDnsOptionCount; ++i) {
        const auto option = static_cast<DnsOption>(i);
        choices.append(dnsOptionLabel(option) + QStringLiteral(" · ") + dnsOptionAddress(option));
    }
    return choices;
}

QStringList VpnSettingsNotifier::networkStackChoices()
{
    QStringList choices;
    for (int i = 0; i < kNetworkStackCount; ++i)
        choices.append(networkStackName(static_cast<NetworkStack>(i)));
    return choices;
}

void VpnSettingsNotifier::saveVpnSettings(VpnSettings settings)
{
    // The write is only started here, so settingsChanged() tells that the held value is new, not
    // that it has reached the store.
    startSettingsWrite(m_store, settings_keys::vpnSettings, settings.toStoredText());
    m_settings = settings;
    // Emitted after the assignment, so that a slot reading settings() sees the new value.
    Q_EMIT settingsChanged();
}

void VpnSettingsNotifier::setDnsOption(DnsOption option)
{
    // The whole value is stored each time; starting from a copy of the current one keeps the
    // network stack and the memory limit as they were.
    VpnSettings next = m_settings;
    next.dns = option;
    saveVpnSettings(next);
}

void VpnSettingsNotifier::setNetworkStack(NetworkStack stack)
{
    VpnSettings next = m_settings;
    next.networkStack = stack;
    saveVpnSettings(next);
}

void VpnSettingsNotifier::setMemoryLimit(bool flag)
{
    VpnSettings next = m_settings;
    next.memoryLimit = flag;
    saveVpnSettings(next);
}

void VpnSettingsNotifier::setDnsOptionIndex(int index)
{
    // Checked before the cast: 0 to 2 pass, while -1, which a Qt view gives for no selection,
    // changes nothing, writes nothing and emits no signal.
    if (index >= 0 && index < kDnsOptionCount)
        setDnsOption(static_cast<DnsOption>(index));
}

void VpnSettingsNotifier::setNetworkStackIndex(int index)
{
    if (index >= 0 && index < kNetworkStackCount)
        setNetworkStack(static_cast<NetworkStack>(index));
}

const NotifierProvider<VpnSettingsNotifier> vpnSettingsProvider("vpnSettingsProvider", [](Ref ref) {
    return std::make_unique<VpnSettingsNotifier>(ref.read(settingsStoreProvider));
});

} // namespace norva
